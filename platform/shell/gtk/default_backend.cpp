/*
 * Makes the GTK backend the shell's default, a new one per call.
 */
#include "shell/gtk/gtk_backend.h"

namespace platform::shell {

std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<gtk::GtkBackend>();
}

}  // namespace platform::shell
