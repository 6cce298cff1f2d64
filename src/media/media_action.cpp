#include "media/media_action.h"

namespace zr::media {

platform::shell::Status emit_media_action(const platform::shell::AppHandle& app,
                                          std::string_view action) {
    return app.emit(media_action_event, platform::shell::Json(std::string(action)));
}

}  // namespace zr::media
