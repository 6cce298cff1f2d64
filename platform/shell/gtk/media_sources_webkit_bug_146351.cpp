#include "shell/gtk/media_sources_webkit_bug_146351.h"

namespace zr::embedded {
std::string_view media_sources_webkit_bug_146351_js();
}  // namespace zr::embedded

namespace platform::shell::gtk {

std::string_view media_sources_workaround_script() {
    return zr::embedded::media_sources_webkit_bug_146351_js();
}

}  // namespace platform::shell::gtk
