/*
 * Emits media-action with the name as a JSON string, as the media version does, but hands the emit
 * status back to the caller.
 */
#include "tray/media_action.h"

namespace zr::tray {

platform::shell::Status emit_media_action(const platform::shell::AppHandle& app,
                                          std::string_view action) {
    return app.emit(media_action_event, platform::shell::Json(std::string(action)));
}

}  // namespace zr::tray
