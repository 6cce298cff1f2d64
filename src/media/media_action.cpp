/*
 * Wraps the action name as a JSON string and emits it as media-action; the emit result is dropped.
 */
#include "media/media_action.h"

namespace zr::media {

void emit_media_action(const platform::shell::AppHandle& app, std::string_view action) {
    app.emit(media_action_event, platform::shell::Json(std::string(action)));
}

}  // namespace zr::media
