/*
 * Holds back a web view's load until an earlier view stops loading. The constructor either loads
 * at once or keeps the earlier view and listens for its load-changed and destroy signals. Both
 * routes end in load(), which loads only once.
 */
#include "shell/gtk/deferred_load.h"

namespace platform::shell::gtk {
namespace {

using ownership::connect_signal;
using ownership::GObjectPtr;

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept {
    static_cast<DeferredLoad*>(data)->on_earlier_load_changed(event);
}

void on_gone(GtkWidget*, gpointer data) noexcept {
    static_cast<DeferredLoad*>(data)->load();
}

}  // namespace

DeferredLoad::DeferredLoad(WebKitWebView* view, std::string address, WebKitWebView* earlier)
    : view_(view), address_(std::move(address)) {
    if (earlier == nullptr || webkit_web_view_is_loading(earlier) == FALSE) {
        load();
        return;
    }
    earlier_ = GObjectPtr<WebKitWebView>::retain(earlier);
    signals_.push_back(connect_signal(earlier, "load-changed", on_load_changed, this));
    signals_.push_back(connect_signal(earlier, "destroy", on_gone, this));
}

void DeferredLoad::on_earlier_load_changed(WebKitLoadEvent event) {
    // A failed load ends with "finished" as well.
    if (event == WEBKIT_LOAD_FINISHED) {
        load();
    }
}

void DeferredLoad::load() {
    // The constructor, a finished load and the earlier view's destroy can each reach here; only
    // the first call loads.
    if (done_) {
        return;
    }
    done_ = true;
    signals_.clear();
    earlier_.reset();
    webkit_web_view_load_uri(view_, address_.c_str());
}

}  // namespace platform::shell::gtk
