// The yardstick of the benchmarks: a bare GTK window with one WebKitWebView on the default web
// context, showing the page given as a file address, and nothing else; a script file given with
// --script runs first in its top frame (the bench's stand-in for the program's HTTP bridge,
// without which the page cannot reach its servers). With a stream address it plays that stream
// in the page at SIGUSR1 (playback allowed without a gesture, the stand-in's certificate trusted
// for 127.0.0.1): through the page's own player, as a press of its play button with the stream
// as every station's address, so that the page shows what it shows while it plays (else, on a
// page without that player, in an audio element of its own). At SIGUSR2 it prints what the page
// says of its playback as a line "page: <state>": "playing", "stopped", or "none" while it has no
// station to play. A close hides the window as the program's does; SIGTERM ends it.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "ownership/ownership.h"

namespace {

struct Options {
    const char* page = nullptr;
    const char* stream = nullptr;
    const char* certificate = nullptr;
    const char* script = nullptr;
};

using platform::ownership::CharPtr;
using platform::ownership::ErrorSlot;
using platform::ownership::GObjectPtr;

// The member that a flag with a value sets, or null for any other argument.
const char* Options::*flag_member(const std::string& arg) {
    if (arg == "--play") {
        return &Options::stream;
    }
    if (arg == "--cert") {
        return &Options::certificate;
    }
    return arg == "--script" ? &Options::script : nullptr;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (auto member = flag_member(arg); member != nullptr && i + 1 < argc) {
            options.*member = argv[++i];
        } else if (options.page == nullptr && arg.rfind("--", 0) != 0) {
            options.page = argv[i];
        } else {
            return false;
        }
    }
    return options.page != nullptr;
}

gboolean quit_on_delete(GtkWidget*, GdkEvent*, gpointer) noexcept {
    gtk_main_quit();
    return FALSE;
}

struct Player {
    WebKitWebView* view;
    const char* stream;
};

// Through the page's own player where it has one: every station's address becomes the stream
// and the play button's action starts the tuned station.
constexpr std::string_view stream_mark = "STREAM";
constexpr std::string_view play_script = R"js({
  const stream = "STREAM";
  if (typeof dataManager === "object" && dataManager && typeof togglePlay === "function") {
    for (const station of dataManager.stations) station.url = stream;
    togglePlay();
  } else {
    window.__bench_audio = new Audio(stream);
    window.__bench_audio.play();
  }
})js";

gboolean play(gpointer data) noexcept {
    const auto* player = static_cast<const Player*>(data);
    std::string script(play_script);
    script.replace(script.find(stream_mark), stream_mark.size(), player->stream);
    webkit_web_view_evaluate_javascript(player->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return G_SOURCE_CONTINUE;
}

// The page's own state: what its play button shows.
constexpr std::string_view state_script = R"js((() => {
  if (typeof hub === "object" && hub) return hub.playing ? "playing" : hub.tuned ? "stopped" : "none";
  const audio = window.__bench_audio;
  return audio && !audio.paused ? "playing" : "stopped";
})())js";

void print_state(GObject* view, GAsyncResult* result, gpointer) noexcept {
    ErrorSlot error;
    auto value = GObjectPtr<JSCValue>::adopt(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    CharPtr state(value ? jsc_value_to_string(value.get()) : nullptr);
    std::printf("page: %s\n", state ? state.get() : error.message().c_str());
    std::fflush(stdout);
}

gboolean report_state(gpointer data) noexcept {
    const auto* player = static_cast<const Player*>(data);
    webkit_web_view_evaluate_javascript(player->view, state_script.data(), -1, nullptr, nullptr,
                                        nullptr, print_state, nullptr);
    return G_SOURCE_CONTINUE;
}

bool trust(const char* certificate_file) {
    ErrorSlot error;
    auto certificate = GObjectPtr<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_file(certificate_file, error.out()));
    if (!certificate) {
        std::fprintf(stderr, "bare_webview: %s\n", error.message().c_str());
        return false;
    }
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(),
                                                      certificate.get(), "127.0.0.1");
    return true;
}

// A content manager whose pages run the script of this file first; null when it cannot be read.
GObjectPtr<WebKitUserContentManager> content_with(const char* script_file) {
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    if (script_file == nullptr) {
        return content;
    }
    ErrorSlot error;
    gchar* text = nullptr;
    if (g_file_get_contents(script_file, &text, nullptr, error.out()) == FALSE) {
        std::fprintf(stderr, "bare_webview: %s\n", error.message().c_str());
        return {};
    }
    CharPtr source(text);
    auto script = platform::ownership::Owned<WebKitUserScript, webkit_user_script_unref>(
        webkit_user_script_new(source.get(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
    return content;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bare_webview <file address of the page> [--play <stream address>] "
                     "[--cert <PEM file>] [--script <file run first>]\n");
        return 2;
    }
    gtk_init(nullptr, nullptr);
    if (options.certificate != nullptr && !trust(options.certificate)) {
        return 1;
    }
    GObjectPtr<WebKitUserContentManager> content = content_with(options.script);
    if (!content) {
        return 1;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare webview");
    gtk_window_set_default_size(GTK_WINDOW(window), 430, 900);
    auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "website-policies", policies.get(),
                                "user-content-manager", content.get(), nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    Player player{WEBKIT_WEB_VIEW(view), options.stream};
    if (options.stream != nullptr) {
        g_signal_connect_data(window, "delete-event",
                              reinterpret_cast<GCallback>(gtk_widget_hide_on_delete), nullptr,
                              nullptr, static_cast<GConnectFlags>(0));
        g_unix_signal_add(SIGUSR1, play, &player);
        g_unix_signal_add(SIGUSR2, report_state, &player);
    } else {
        g_signal_connect_data(window, "delete-event", reinterpret_cast<GCallback>(quit_on_delete),
                              nullptr, nullptr, static_cast<GConnectFlags>(0));
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), options.page);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
