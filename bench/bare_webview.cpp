// The yardstick of the start-up benchmark: a bare GTK window with one WebKitWebView on the
// default web context, showing the page given as a file address, and nothing else.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

gboolean quit_on_delete(GtkWidget*, GdkEvent*, gpointer) noexcept {
    gtk_main_quit();
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_webview <file address of the page>\n");
        return 2;
    }
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 430, 900);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect_data(window, "delete-event", reinterpret_cast<GCallback>(quit_on_delete),
                          nullptr, nullptr, static_cast<GConnectFlags>(0));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
