#pragma once
// The tray icon and its menu (a StatusNotifierItem with a dbusmenu menu on Linux).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/geometry.h"
#include "shell/result.h"

namespace platform::shell {

class AppHandle;

struct MenuItem {
    std::string id;  // empty for a separator
    std::string text;
    bool enabled = true;
    bool separator = false;
};

struct Menu {
    std::vector<MenuItem> items;
};

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    enum class Button { left, right, middle };
    enum class ButtonState { down, up };
    Kind kind = Kind::click;
    Button button = Button::left;
    ButtonState state = ButtonState::up;
    ScreenRect rect;  // the icon's rectangle; on Linux the click point with zero size
};

class TrayIcon;

struct TrayConfig {
    std::string id;
    Image icon;
    bool icon_is_template = false;  // GTK has no counterpart: nothing reads it
    std::optional<std::string> tooltip;
    Menu menu;
    bool menu_on_left_click = true;
    std::function<void(AppHandle&, const std::string& item_id)> on_menu_event;
    std::function<void(TrayIcon&, const TrayIconEvent&)> on_icon_event;
};

class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    const std::string& id() const { return id_; }
    Status set_tooltip(std::optional<std::string> text) {
        return set_tooltip_impl(std::move(text));
    }
    // Whether a notification area shows the icon now, so that the user can reach the program
    // through it. It can change at any time (a panel starts or ends).
    bool is_shown() const { return is_shown_impl(); }
    AppHandle& app() { return app_impl(); }

  protected:
    explicit TrayIcon(std::string id) : id_(std::move(id)) {}
    virtual Status set_tooltip_impl(std::optional<std::string> text) = 0;
    virtual bool is_shown_impl() const = 0;
    virtual AppHandle& app_impl() = 0;

  private:
    std::string id_;
};

}  // namespace platform::shell
