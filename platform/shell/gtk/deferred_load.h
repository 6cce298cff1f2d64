#pragma once
// Loads a web view's page once an earlier view's load under way has ended. Views that share one
// web process parse, run and paint their pages on its one main thread, so the page of a window
// made later (such as a hidden one) would otherwise hold back the first paint of the first.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "ownership/ownership.h"

namespace platform::shell::gtk {

class DeferredLoad {
  public:
    // Loads `address` into `view` at once when `earlier` is null or not loading, else when its
    // load finishes or fails, or when it goes. `view` must outlive this.
    DeferredLoad(WebKitWebView* view, std::string address, WebKitWebView* earlier);
    DeferredLoad(const DeferredLoad&) = delete;
    DeferredLoad& operator=(const DeferredLoad&) = delete;

    bool pending() const { return !done_; }
    void on_earlier_load_changed(WebKitLoadEvent event);
    void load();

  private:
    WebKitWebView* view_;
    std::string address_;
    ownership::GObjectPtr<WebKitWebView> earlier_;
    // After earlier_, so the signals are let go while it is still held.
    std::vector<ownership::SignalConnection> signals_;
    bool done_ = false;
};

}  // namespace platform::shell::gtk
