#pragma once
// Windows that host one web view each, found by label.

#include <functional>
#include <optional>
#include <string>

#include "shell/geometry.h"
#include "shell/result.h"

namespace platform::shell {

struct WindowConfig {
    std::string label;
    std::string page;  // path at the local origin, such as "index.html"
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    std::optional<Rgba> background;  // of the window and of its web view
    bool visible = true;
    bool resizable = true;
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool focused = true;                // focus the window and its web view when first shown
    bool accept_first_mouse = false;    // GTK has no counterpart: nothing reads it
    bool background_throttling = true;  // false: timers and animations of a hidden page run on
    // Runs in the top frame only, at document start, on every load, before any page script.
    std::optional<std::string> initialization_script;
};

// The public operations are thread-agnostic wrappers; backends implement the hooks on the UI
// thread (callers are on the UI thread, as every window rule of the program is).
class Window {
  public:
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return label_; }

    Status show() { return show_impl(); }
    Status hide() { return hide_impl(); }
    Status set_focus() { return set_focus_impl(); }
    Status unminimize() { return unminimize_impl(); }
    Result<bool> is_minimized() { return is_minimized_impl(); }
    Result<bool> is_visible() { return is_visible_impl(); }
    Result<double> scale_factor() { return scale_factor_impl(); }
    Result<PhysicalSize> outer_size() { return outer_size_impl(); }
    Result<PhysicalSize> inner_size() { return inner_size_impl(); }
    Status set_position(PhysicalPosition position) { return set_position_impl(position); }
    // Evaluates script in the top frame of the window's page.
    Status eval(const std::string& script) { return eval_impl(script); }

  protected:
    explicit Window(std::string label) : label_(std::move(label)) {}

    virtual Status show_impl() = 0;
    virtual Status hide_impl() = 0;
    virtual Status set_focus_impl() = 0;
    virtual Status unminimize_impl() = 0;
    virtual Result<bool> is_minimized_impl() = 0;
    virtual Result<bool> is_visible_impl() = 0;
    virtual Result<double> scale_factor_impl() = 0;
    virtual Result<PhysicalSize> outer_size_impl() = 0;
    virtual Result<PhysicalSize> inner_size_impl() = 0;
    virtual Status set_position_impl(PhysicalPosition position) = 0;
    virtual Status eval_impl(const std::string& script) = 0;

  private:
    std::string label_;
};

// page_lost: the web process that ran the window's page ended (killed, crashed, out of memory);
// the shell loads the page anew once its listeners have heard of it.
enum class WindowEventKind {
    resized,
    close_requested,
    focused,
    unfocused,
    moved,
    destroyed,
    page_lost
};

struct WindowEvent {
    WindowEventKind kind;
    PhysicalSize size;  // resized: the new inner size
    // close_requested: a listener that calls this keeps the window open.
    std::function<void()> prevent_close;
};

}  // namespace platform::shell
