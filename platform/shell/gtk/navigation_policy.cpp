/*
 * Connects a web view's decide-policy, create and load-failed signals to one NavigationPolicy,
 * which sorts each address by classify_navigation into stay, drop or open in the browser. A
 * top-frame navigation can be judged twice. At the action, external targets are diverted only when
 * a user started them. At the main-frame response, whatever the action let through that does not
 * stay is dropped or diverted. New windows are never created; only their browser-bound targets are
 * passed on.
 */
#include "shell/gtk/navigation_policy.h"

#include <gio/gio.h>

#include "shell/gtk/uri.h"

namespace platform::shell::gtk {
namespace {

using ownership::connect_signal;

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) noexcept {
    return static_cast<NavigationPolicy*>(data)->decide(decision, type);
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept {
    // Returning null declines every request for a new view, so this handler never creates a second
    // web view.
    return nullptr;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError*,
                        gpointer data) noexcept {
    // Returning TRUE suppresses WebKit's default error page.
    return static_cast<NavigationPolicy*>(data)->load_failed(uri);
}

const char* request_uri(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

WebKitNavigationAction* action_of(WebKitPolicyDecision* decision) {
    return webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
}

// Navigations that a person started (a click, a form) leave the page whichever frame they are
// in; those a script or a frame's own load starts are told apart by their response.
bool started_by_user(WebKitNavigationAction* action) {
    WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    // Any navigation type other than OTHER counts as user-started, and so does an OTHER navigation
    // that carries a user gesture.
    return type != WEBKIT_NAVIGATION_TYPE_OTHER || webkit_navigation_action_is_user_gesture(action);
}

}  // namespace

void open_in_default_browser(const std::string& uri) {
    // The result and any error are discarded.
    static_cast<void>(g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr));
}

NavigationPolicy::NavigationPolicy(WebKitWebView* view, OpenInBrowser open)
    : open_(std::move(open)),
      decide_policy_(connect_signal(view, "decide-policy", on_decide_policy, this)),
      create_(connect_signal(view, "create", on_create, this)),
      load_failed_(connect_signal(view, "load-failed", on_load_failed, this)) {}

gboolean NavigationPolicy::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return decide_navigation(decision);
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            return decide_new_window(decision);
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return decide_response(decision);
    }
    // Any other decision type returns FALSE, which leaves it to WebKit's default handling.
    return FALSE;
}

gboolean NavigationPolicy::decide_navigation(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action = action_of(decision);
    const char* uri = request_uri(action);
    // A null address is classified as the empty string.
    switch (classify_navigation(uri != nullptr ? uri : "")) {
        case NavigationVerdict::stay:
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationVerdict::drop:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case NavigationVerdict::open_browser:
            break;
    }
    // Loads that a script or a frame started are allowed here; for the main frame, decide_response
    // judges them again once the response arrives.
    if (!started_by_user(action)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    // The browser receives the address only after the view has ignored the navigation.
    open_(uri);
    return TRUE;
}

gboolean NavigationPolicy::decide_new_window(WebKitPolicyDecision* decision) {
    const char* uri = request_uri(action_of(decision));
    // Ignored in every case, so the page never opens a window.
    webkit_policy_decision_ignore(decision);
    if (uri != nullptr && classify_navigation(uri) == NavigationVerdict::open_browser) {
        open_(uri);
    }
    return TRUE;
}

gboolean NavigationPolicy::decide_response(WebKitPolicyDecision* decision) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Subframe and subresource responses keep WebKit's default decision.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
        return FALSE;
    }
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
    NavigationVerdict verdict = classify_navigation(uri != nullptr ? uri : "");
    if (verdict == NavigationVerdict::stay) {
        // Returning FALSE leaves a response that stays to WebKit's default handling.
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    if (verdict == NavigationVerdict::open_browser) {
        open_(uri);
    }
    return TRUE;
}

// Returns TRUE, which suppresses WebKit's error page, for a missing or non-staying address; a
// failed load that stays at the local origin returns FALSE and gets the default handling.
gboolean NavigationPolicy::load_failed(const char* uri) {
    // No error page: it would take the window away from the local origin.
    return uri == nullptr || classify_navigation(uri) != NavigationVerdict::stay;
}

}  // namespace platform::shell::gtk
