#pragma once
// Workaround for WebKit bug 146351 (custom URI schemes are not playable as media sources in
// WebKitGTK's GStreamer backend): a page script that hands local-origin media sources to the
// elements as blob addresses. Remove it, and its script, once WebKitGTK plays custom-scheme media.

#include <string_view>

namespace platform::shell::gtk {

std::string_view media_sources_workaround_script();

}  // namespace platform::shell::gtk
