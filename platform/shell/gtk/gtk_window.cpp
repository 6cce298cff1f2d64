/*
 * Wraps a GTK toplevel around one WebKit web view and turns GTK's signals into the window events
 * AppCore receives. The constructor builds the view, hangs the invoke channel and navigation
 * policy on it and applies the config. It then connects the signals with this as user data and
 * starts the page through a DeferredLoad. size_, position_ and minimized_ hold the last reported
 * state, so only changes are delivered. Every *_impl method first refuses a window that GTK has
 * already destroyed.
 */
#include "shell/gtk/gtk_window.h"

#include <cmath>
#include <cstdio>

#include "shell/gtk/compat.h"
#include "shell/gtk/web_process_bus.h"
#include "shell/gtk/web_view_factory.h"

namespace platform::shell::gtk {
namespace {

using ownership::connect_signal;
using ownership::GObjectPtr;

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) noexcept {
    return static_cast<GtkShellWindow*>(data)->on_delete();
}

void on_destroy_signal(GtkWidget*, gpointer data) noexcept {
    static_cast<GtkShellWindow*>(data)->on_destroy();
}

// Returning FALSE lets GTK and any other handlers see the event as well.
gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept {
    static_cast<GtkShellWindow*>(data)->on_state(event);
    return FALSE;
}

gboolean on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer data) noexcept {
    static_cast<GtkShellWindow*>(data)->on_configure(event);
    return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) noexcept {
    static_cast<GtkShellWindow*>(data)->on_focus(true);
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) noexcept {
    static_cast<GtkShellWindow*>(data)->on_focus(false);
    return FALSE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                               gpointer data) noexcept {
    static_cast<GtkShellWindow*>(data)->on_web_process_terminated();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept {
    static_cast<GtkShellWindow*>(data)->on_load_changed(event);
}

// Rounds to the nearest logical pixel, with halves going away from zero: 799.5 becomes 800.
int logical(double value) {
    return static_cast<int>(std::lround(value));
}

// The window's ground behind and around the web view.
void paint_background(GtkWidget* window, const Rgba& colour) {
    char css[96];
    // The alpha goes from 0–255 to CSS's 0–1: 128 becomes 0.5020.
    std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.4f); }",
                  unsigned{colour.r}, unsigned{colour.g}, unsigned{colour.b}, colour.a / 255.0);
    // adopt takes the new provider's only reference; the style context takes one of its own, so
    // the provider outlives this scope.
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// related is the first window's view; when it is set, the new view shares its web process and
// every page load of this window waits for it.
GtkShellWindow::GtkShellWindow(const WindowConfig& config, const WebEnvironment& environment,
                               AppCore& core, WebKitWebView* related)
    : Window(config.label),
      core_(core),
      environment_(environment),
      address_(local_address(config.page)) {
    if (related != nullptr) {
        related_ = GObjectPtr<WebKitWebView>::retain(related);
    }
    window_ = GObjectPtr<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    WebViewParts parts = make_web_view(config, environment, core.invoke_key(), related);
    view_ = std::move(parts.view);
    content_ = std::move(parts.content);
    channel_ = std::make_unique<InvokeChannel>(core, config.label, content_.get(), web_view(),
                                               environment.large_replies());
    navigation_ = std::make_unique<NavigationPolicy>(web_view());
    gtk_container_add(GTK_CONTAINER(window_.get()), view_.get());
    apply(config);
    GtkWidget* widget = window_.get();
    // Each handler gets this as its user data, so the connections have to go before this does, as
    // the destructor ensures.
    signals_.push_back(connect_signal(widget, "delete-event", on_delete_event, this));
    signals_.push_back(connect_signal(widget, "destroy", on_destroy_signal, this));
    signals_.push_back(connect_signal(widget, "window-state-event", on_window_state_event, this));
    signals_.push_back(connect_signal(widget, "configure-event", on_configure_event, this));
    signals_.push_back(connect_signal(widget, "focus-in-event", on_focus_in, this));
    signals_.push_back(connect_signal(widget, "focus-out-event", on_focus_out, this));
    signals_.push_back(connect_signal(view_.get(), "web-process-terminated",
                                      gtk::on_web_process_terminated, this));
    signals_.push_back(connect_signal(view_.get(), "load-changed", gtk::on_load_changed, this));
    load_page();
    gtk_widget_show(view_.get());
    if (config.visible) {
        gtk_widget_show(widget);
        if (config.focused) {
            gtk_window_present_with_time(gtk_window(), compat::focus_timestamp(widget));
        }
    }
}

// The signals are cut first, so teardown reaches none of the handlers, destroy's included. The
// pending load, navigation and channel follow, since they use the view. The widget is destroyed
// here only when GTK has not already done so.
GtkShellWindow::~GtkShellWindow() {
    signals_.clear();
    load_.reset();
    navigation_.reset();
    channel_.reset();
    if (!destroyed_) {
        gtk_widget_destroy(window_.get());
    }
}

void GtkShellWindow::apply(const WindowConfig& config) {
    GtkWindow* window = gtk_window();
    gtk_window_set_title(window, config.title.c_str());
    // Sizes are logical pixels rounded by logical(): 800.4 × 600.6 asks for 800 × 601.
    gtk_window_set_default_size(window, logical(config.inner_size.width),
                                logical(config.inner_size.height));
    gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
    // A window that cannot be resized takes its child's size request, so that sets its size.
    if (!config.resizable) {
        gtk_widget_set_size_request(view_.get(), logical(config.inner_size.width),
                                    logical(config.inner_size.height));
    } else if (config.min_inner_size) {
        gtk_widget_set_size_request(view_.get(), logical(config.min_inner_size->width),
                                    logical(config.min_inner_size->height));
    }
    if (config.background) {
        paint_background(window_.get(), *config.background);
    }
    gtk_window_set_decorated(window, config.decorations ? TRUE : FALSE);
    // Keep-above, skip-taskbar and the pager hint (which follows skip_taskbar) are hints to the
    // window manager.
    gtk_window_set_keep_above(window, config.always_on_top ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_skip_pager_hint(window, config.skip_taskbar ? TRUE : FALSE);
    // Not focused on creation: neither the window when it maps nor its web view. GTK has no
    // setting for a first click on an unfocused window; X11 delivers that click to the page.
    gtk_window_set_focus_on_map(window, config.focused ? TRUE : FALSE);
    if (config.focused) {
        gtk_widget_grab_focus(view_.get());
    }
}

void GtkShellWindow::deliver(WindowEvent event) {
    core_.deliver_window_event(*this, event);
}

// Assigning load_ builds the new DeferredLoad, which may load at once, and only then drops the
// previous one with its signals.
void GtkShellWindow::load_page() {
    // The view's web process, when this load starts one, starts on its own bus. A load that
    // waits for an earlier view runs in that view's web process, which is running already.
    SessionBusForChildren starting_web_process(environment_.web_process_bus());
    load_ = std::make_unique<DeferredLoad>(web_view(), address_, related_.get());
}

gboolean GtkShellWindow::on_delete() {
    // The prevent callback is only valid during deliver; returning TRUE stops GTK's default
    // handler, so a close handler that calls it keeps the window open.
    bool prevented = false;
    deliver(
        WindowEvent{WindowEventKind::close_requested, size_, [&prevented] { prevented = true; }});
    return prevented ? TRUE : FALSE;
}

void GtkShellWindow::on_destroy() {
    // The destroyed event goes out at most once, and from then on every *_impl call fails through
    // usable().
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    deliver(WindowEvent{WindowEventKind::destroyed, size_, {}});
}

void GtkShellWindow::on_state(const GdkEventWindowState* event) {
    // Only the iconified bit is compared, so a change to maximised or fullscreen alone delivers
    // nothing.
    bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (minimized == minimized_) {
        return;
    }
    minimized_ = minimized;
    // A minimised window is reported as a resize, as on the other platforms.
    deliver(WindowEvent{WindowEventKind::resized, current_inner_size(), {}});
}

void GtkShellWindow::on_configure(const GdkEventConfigure* event) {
    // GDK reports logical pixels; multiplying by the whole-number scale gives physical ones, so
    // 800 × 600 at scale 2 becomes 1600 × 1200.
    int s = scale();
    PhysicalSize size{event->width * s, event->height * s};
    PhysicalPosition position{event->x * s, event->y * s};
    // Size and position are compared separately: a move with no resize delivers only moved, and
    // moved carries the last size rather than the position.
    if (size.width != size_.width || size.height != size_.height) {
        size_ = size;
        deliver(WindowEvent{WindowEventKind::resized, size, {}});
    }
    if (position.x != position_.x || position.y != position_.y) {
        position_ = position;
        deliver(WindowEvent{WindowEventKind::moved, size_, {}});
    }
}

void GtkShellWindow::on_focus(bool gained) {
    deliver(WindowEvent{gained ? WindowEventKind::focused : WindowEventKind::unfocused, size_, {}});
}

void GtkShellWindow::on_load_changed(WebKitLoadEvent event) {
    // The network process may have ended with the web process (a hangup of the whole job), and
    // one started anew has forgotten the pin. When the page loaded anew commits, the engine
    // knows of the old one's end, so the pin reaches the new one.
    if (event == WEBKIT_LOAD_COMMITTED && reloading_) {
        reloading_ = false;
        environment_.renew_certificate_pin();
    }
}

void GtkShellWindow::on_web_process_terminated() {
    if (destroyed_) {
        return;
    }
    deliver(WindowEvent{WindowEventKind::page_lost, size_, {}});
    // The flag is set before the new load starts and cleared by that load's first commit in
    // on_load_changed.
    reloading_ = true;
    load_page();
}

// Every *_impl method starts here, so calls on a closed window return an error that names its
// label.
Status GtkShellWindow::usable() const {
    if (destroyed_) {
        return make_error("the window \"" + label() + "\" was closed");
    }
    return {};
}

int GtkShellWindow::scale() const {
    // GTK's scale is a whole number, so physical sizes are exact multiples: scale 2 turns 640
    // logical pixels into 1280.
    return gtk_widget_get_scale_factor(window_.get());
}

PhysicalSize GtkShellWindow::current_inner_size() const {
    int width = 0;
    int height = 0;
    gtk_window_get_size(gtk_window(), &width, &height);
    return {width * scale(), height * scale()};
}

Status GtkShellWindow::show_impl() {
    if (Status status = usable(); !status) {
        return status;
    }
    gtk_widget_show(window_.get());
    return {};
}

Status GtkShellWindow::hide_impl() {
    if (Status status = usable(); !status) {
        return status;
    }
    gtk_widget_hide(window_.get());
    return {};
}

Status GtkShellWindow::set_focus_impl() {
    if (Status status = usable(); !status) {
        return status;
    }
    gtk_window_present_with_time(gtk_window(), compat::focus_timestamp(window_.get()));
    return {};
}

Status GtkShellWindow::unminimize_impl() {
    if (Status status = usable(); !status) {
        return status;
    }
    gtk_window_deiconify(gtk_window());
    return {};
}

Result<bool> GtkShellWindow::is_minimized_impl() {
    if (Status status = usable(); !status) {
        return status.error();
    }
    // The answer comes from the last state event rather than from GDK, so it lags a request made
    // just before.
    return minimized_;
}

Result<bool> GtkShellWindow::is_visible_impl() {
    if (Status status = usable(); !status) {
        return status.error();
    }
    return gtk_widget_get_visible(window_.get()) != FALSE;
}

Result<double> GtkShellWindow::scale_factor_impl() {
    if (Status status = usable(); !status) {
        return status.error();
    }
    return static_cast<double>(scale());
}

Result<PhysicalSize> GtkShellWindow::outer_size_impl() {
    if (Status status = usable(); !status) {
        return status.error();
    }
    GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
    if (gdk_window == nullptr) {
        return current_inner_size();
    }
    GdkRectangle frame{};
    // The frame extents include the window manager's decorations and are logical pixels, hence the
    // scale.
    gdk_window_get_frame_extents(gdk_window, &frame);
    return PhysicalSize{frame.width * scale(), frame.height * scale()};
}

Result<PhysicalSize> GtkShellWindow::inner_size_impl() {
    if (Status status = usable(); !status) {
        return status.error();
    }
    return current_inner_size();
}

Status GtkShellWindow::set_position_impl(PhysicalPosition position) {
    if (Status status = usable(); !status) {
        return status;
    }
    if (!compat::can_position_windows(window_.get())) {
        return make_error("this windowing system does not let programs place windows");
    }
    // GTK places in logical pixels; X11 has one scale for the whole screen.
    gtk_window_move(gtk_window(), position.x / scale(), position.y / scale());
    return {};
}

Status GtkShellWindow::eval_impl(const std::string& script) {
    if (Status status = usable(); !status) {
        return status;
    }
    // The script runs with no cancellable or callback, so its result and any exception are dropped
    // and success is returned once it is queued.
    webkit_web_view_evaluate_javascript(web_view(), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

}  // namespace platform::shell::gtk
