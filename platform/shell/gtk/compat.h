#pragma once
// Every version and windowing-system check of the GTK backend lives here.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib's macro of this name would replace the shell's Status type.
#undef Status
#endif

#include <array>
#include <cstring>
#include <span>

#include "ownership/ownership.h"

// Script message handlers with reply came in 2.40, the feature list in 2.42.
#if !WEBKIT_CHECK_VERSION(2, 42, 0)
#error "WebKitGTK 2.42 or newer is needed"
#endif

namespace platform::shell::gtk::compat {

// Switches off the engine features of these identifiers; unknown ones are skipped.
inline void disable_features(WebKitSettings* settings, std::span<const char* const> names) {
    ownership::Owned<WebKitFeatureList, webkit_feature_list_unref> features(
        webkit_settings_get_all_features());
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
        for (const char* name : names) {
            if (std::strcmp(webkit_feature_get_identifier(feature), name) == 0) {
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
            }
        }
    }
}

// Timers and animations of a hidden or background page keep running (what WebView2's browser
// arguments against background throttling do on Windows).
inline void disable_background_throttling(WebKitSettings* settings) {
    constexpr std::array<const char*, 3> throttling = {
        "HiddenPageDOMTimerThrottling", "HiddenPageCSSAnimationSuspension", "DOMTimersThrottling"};
    disable_features(settings, throttling);
}

// Painting without compositing: a view draws only what changed, on the CPU. Backdrop filters
// need compositing and are not drawn then, so the pages' feature queries are told they do not
// exist, and pages can choose their fallback (the prefixed property is left as it is).
inline void paint_without_compositing(WebKitSettings* settings) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    constexpr std::array<const char*, 1> compositing_only = {"CSSUnprefixedBackdropFilter"};
    disable_features(settings, compositing_only);
}

// A timestamp that focus-stealing prevention accepts: the X server's time on X11. Wayland has
// no such time, and there the compositor decides.
inline guint32 focus_timestamp(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
        return gdk_x11_get_server_time(gdk_window);
    }
#endif
    static_cast<void>(window);
    return GDK_CURRENT_TIME;
}

// Whether the windowing system lets a program place its windows (X11 does, Wayland does not).
inline bool can_position_windows(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
    return GDK_IS_X11_DISPLAY(gtk_widget_get_display(window));
#else
    static_cast<void>(window);
    return false;
#endif
}

}  // namespace platform::shell::gtk::compat
