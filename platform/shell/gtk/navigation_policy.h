#pragma once
// Keeps a web view at the local origin: new-window requests and navigations of the top frame
// elsewhere go to the user's default browser when they are http or https and are dropped
// otherwise. Frames inside the page load what they like.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "ownership/ownership.h"

namespace platform::shell::gtk {

using OpenInBrowser = std::function<void(const std::string& uri)>;

// Opens uri with the desktop's default handler; failures are dropped.
void open_in_default_browser(const std::string& uri);

class NavigationPolicy {
  public:
    NavigationPolicy(WebKitWebView* view, OpenInBrowser open = open_in_default_browser);
    NavigationPolicy(const NavigationPolicy&) = delete;
    NavigationPolicy& operator=(const NavigationPolicy&) = delete;

    gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    gboolean load_failed(const char* uri);

  private:
    gboolean decide_navigation(WebKitPolicyDecision* decision);
    gboolean decide_new_window(WebKitPolicyDecision* decision);
    gboolean decide_response(WebKitPolicyDecision* decision);

    OpenInBrowser open_;
    ownership::SignalConnection decide_policy_;
    ownership::SignalConnection create_;
    ownership::SignalConnection load_failed_;
};

}  // namespace platform::shell::gtk
