// Starts the web processes' bus as the program does, prints the folder of its socket, and ends
// as the program would: `exit` as main does, `restart` through the backend's
// restart. The image a restart starts finds ZR_PROBE_EARLIER_FOLDER set and answers 0 when
// that folder is gone.

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/web_process_bus.h"
#include "shell/process_end.h"

namespace gtk = platform::shell::gtk;

namespace {

constexpr const char* earlier_folder_variable = "ZR_PROBE_EARLIER_FOLDER";

std::string folder_of(const std::string& address) {
    constexpr std::string_view prefix = "unix:path=";
    platform::ownership::CharPtr socket(
        g_uri_unescape_string(address.substr(prefix.size()).c_str(), nullptr));
    return std::filesystem::path(socket.get()).parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* earlier = g_getenv(earlier_folder_variable)) {
        return std::filesystem::exists(earlier) ? 1 : 0;
    }
    const std::string_view ending = argc > 1 ? argv[1] : "";
    auto bus = gtk::QuietBus::start();
    if (!bus || (ending != "exit" && ending != "restart")) {
        return 2;
    }
    const std::string folder = folder_of(bus.value()->address());
    std::printf("%s\n", folder.c_str());
    std::fflush(stdout);
    if (ending == "exit") {
        platform::shell::end_process(0);
    }
    g_setenv(earlier_folder_variable, folder.c_str(), TRUE);
    gtk::GtkBackend backend;
    backend.restart();
    return 3;  // restart comes back only through a failed exec, which ends the process
}
