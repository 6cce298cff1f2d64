#pragma once
// A GTK 3 window hosting one WebKitWebView at the local origin, with its window events handed
// to the core's listeners. A window made with the view of an earlier one shares that view's web
// process and loads its page once the earlier view's load under way has ended. A page whose web
// process ends is loaded anew, as at the window's start.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "ownership/ownership.h"
#include "shell/app_core.h"
#include "shell/gtk/deferred_load.h"
#include "shell/gtk/invoke_channel.h"
#include "shell/gtk/navigation_policy.h"
#include "shell/gtk/web_environment.h"
#include "shell/window.h"

namespace platform::shell::gtk {

class GtkShellWindow final : public Window {
  public:
    GtkShellWindow(const WindowConfig& config, const WebEnvironment& environment, AppCore& core,
                   WebKitWebView* related = nullptr);
    ~GtkShellWindow() override;

    GtkWindow* gtk_window() const { return GTK_WINDOW(window_.get()); }
    WebKitWebView* web_view() const { return WEBKIT_WEB_VIEW(view_.get()); }
    // The view, while its window is open, for a later window to share its web process.
    WebKitWebView* shared_view() const { return destroyed_ ? nullptr : web_view(); }

    gboolean on_delete();
    void on_destroy();
    void on_state(const GdkEventWindowState* event);
    void on_configure(const GdkEventConfigure* event);
    void on_focus(bool gained);
    void on_web_process_terminated();
    void on_load_changed(WebKitLoadEvent event);

  protected:
    Status show_impl() override;
    Status hide_impl() override;
    Status set_focus_impl() override;
    Status unminimize_impl() override;
    Result<bool> is_minimized_impl() override;
    Result<bool> is_visible_impl() override;
    Result<double> scale_factor_impl() override;
    Result<PhysicalSize> outer_size_impl() override;
    Result<PhysicalSize> inner_size_impl() override;
    Status set_position_impl(PhysicalPosition position) override;
    Status eval_impl(const std::string& script) override;

  private:
    void apply(const WindowConfig& config);
    void deliver(WindowEvent event);
    // Loads the page in a web process on the program's quiet bus, after the related view's load.
    void load_page();
    Status usable() const;
    int scale() const;
    PhysicalSize current_inner_size() const;

    AppCore& core_;
    const WebEnvironment& environment_;
    std::string address_;
    ownership::GObjectPtr<WebKitWebView> related_;
    ownership::GObjectPtr<GtkWidget> window_;
    ownership::GObjectPtr<GtkWidget> view_;
    ownership::GObjectPtr<WebKitUserContentManager> content_;
    std::unique_ptr<InvokeChannel> channel_;
    std::unique_ptr<NavigationPolicy> navigation_;
    std::unique_ptr<DeferredLoad> load_;
    std::vector<ownership::SignalConnection> signals_;
    bool destroyed_ = false;
    // The page is loaded anew after its web process ended.
    bool reloading_ = false;
    bool minimized_ = false;
    PhysicalSize size_;
    PhysicalPosition position_;
};

}  // namespace platform::shell::gtk
