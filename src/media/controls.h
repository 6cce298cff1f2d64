#pragma once
// The setup step "create media controls": the system media controls of the window "main", kept
// in `Media`, and the button handler that turns their buttons into "media-action".

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "media_controls/media_controls.h"
#include "shell/app.h"

namespace zr::media {

namespace shell = platform::shell;
namespace mc = platform::media_controls;

// Makes the controls for the window the media belongs to.
using ControlsFactory = std::function<shell::Result<std::unique_ptr<mc::MediaControls>>(
    const shell::AppHandle& app, shell::Window& main)>;

// The platform's controls, presented under the display name with the application's identifier
// as desktop entry.
shell::Result<std::unique_ptr<mc::MediaControls>> system_controls(const shell::AppHandle& app,
                                                                  shell::Window& main);

// Creates and attaches the controls and manages `Media` in every case: empty, with a line on
// standard error, when the window is missing or creating or attaching fails. Never fails.
void setup_media_controls(const shell::AppHandle& app,
                          const ControlsFactory& create = system_controls);

// The action name of a button; none for the seek buttons and any other.
std::optional<std::string_view> action_name(mc::Button button);

// Emits the action name of each pressed button; position requests are read and ignored. Safe
// to call on any thread.
mc::EventHandler media_button_handler(const shell::AppHandle& app);

}  // namespace zr::media
