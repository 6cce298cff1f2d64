/*
 * Builds one window's web view. It makes a fresh content manager carrying the window's page
 * scripts, settings that follow the window's config and the environment, and a website policy that
 * allows autoplay. The view is then created either on the program's web context or beside a
 * related view. local_address joins a page name to the local origin.
 */
#include "shell/gtk/web_view_factory.h"

#include "shell/context.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/page_scripts.h"

namespace platform::shell::gtk {
namespace {

using ownership::GObjectPtr;

// Each setting is changed only when the config or the environment calls for it; otherwise WebKit's
// defaults stay.
GObjectPtr<WebKitSettings> settings_for(const WindowConfig& config,
                                        const WebEnvironment& environment) {
    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    if (!config.background_throttling) {
        compat::disable_background_throttling(settings.get());
    }
    if (environment.paints_without_compositing()) {
        compat::paint_without_compositing(settings.get());
    }
    return settings;
}

}  // namespace

// Drops one leading slash only, so "index.html" and "/index.html" both give local_origin followed
// by "/index.html".
std::string local_address(std::string_view page) {
    std::string address = std::string(local_origin) + "/";
    address += page.substr(page.starts_with('/') ? 1 : 0);
    return address;
}

WebViewParts make_web_view(const WindowConfig& config, const WebEnvironment& environment,
                           std::string_view invoke_key, WebKitWebView* related) {
    WebViewParts parts;
    parts.content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    install_page_scripts(parts.content.get(),
                         page_scripts(invoke_key, config.initialization_script));
    GObjectPtr<WebKitSettings> settings = settings_for(config, environment);
    // Playback without a user gesture: the tray, the mini player and the media keys start it.
    auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    // A related view brings its web context along, which must then not be given as well.
    const char* source = related != nullptr ? "related-view" : "web-context";
    // The property name picked above decides how source_object is read: as a web view for
    // "related-view", as the program's web context otherwise.
    gpointer source_object = related != nullptr ? static_cast<gpointer>(related)
                                                : static_cast<gpointer>(environment.context());
    // The property list is ended by nullptr, and the content manager and settings made above are
    // handed to the view here.
    parts.view = GObjectPtr<GtkWidget>::retain(GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, source, source_object, "user-content-manager", parts.content.get(),
        "settings", settings.get(), "website-policies", policies.get(), nullptr)));
    // Without a configured colour the view keeps WebKit's own background.
    if (config.background) {
        const Rgba& colour = *config.background;
        // Channels go from 0–255 to 0–1: 255 gives 1.0, 128 about 0.502, 0 gives 0.0.
        GdkRGBA rgba{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
        webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(parts.view.get()), &rgba);
    }
    return parts;
}

}  // namespace platform::shell::gtk
