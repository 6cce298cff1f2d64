#pragma once
// Makes the web view of one window on the program's web context: its settings (background
// throttling), autoplay without a user gesture, and the page scripts of the window. A view made
// with a related view runs its pages in that view's web process, with its own settings, scripts
// and message handlers.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "ownership/ownership.h"
#include "shell/gtk/web_environment.h"
#include "shell/window.h"

namespace platform::shell::gtk {

struct WebViewParts {
    ownership::GObjectPtr<GtkWidget> view;
    ownership::GObjectPtr<WebKitUserContentManager> content;
};

WebViewParts make_web_view(const WindowConfig& config, const WebEnvironment& environment,
                           std::string_view invoke_key, WebKitWebView* related = nullptr);

// The address of a page at the local origin, such as "index.html".
std::string local_address(std::string_view page);

}  // namespace platform::shell::gtk
