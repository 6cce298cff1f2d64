/*
 * Returns the embedded media-source workaround script as a view of embedded text.
 */
#include "shell/gtk/media_sources_webkit_bug_146351.h"

#include "embedded/media_sources_webkit_bug_146351_js.h"

namespace platform::shell::gtk {

std::string_view media_sources_workaround_script() {
    return zr::embedded::media_sources_webkit_bug_146351_js();
}

}  // namespace platform::shell::gtk
