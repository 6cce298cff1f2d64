#pragma once
// The system media controls of the main window (MPRIS 2 on Linux): buttons come in as events,
// what plays goes out as metadata and playback state.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/result.h"

namespace platform::media_controls {

struct Metadata {
    std::optional<std::string> title{};
    std::optional<std::string> album{};
    std::optional<std::string> artist{};
    std::optional<std::string> cover_url{};
    std::optional<double> duration_seconds{};
};

enum class Playback { playing, paused, stopped };

enum class Button { play, pause, toggle, stop, next, previous, seek_forward, seek_backward };

struct Event {
    enum class Kind { button, set_position };
    Kind kind = Kind::button;
    Button button = Button::play;
    double position_seconds = 0;  // set_position
};
using EventHandler = std::function<void(const Event& event)>;

// How the controls present the player to the desktop.
struct Options {
    std::string player_name = "zentrova";  // the bus name is org.mpris.MediaPlayer2.<player_name>
    std::string identity;                  // the name shown for the player
    std::string desktop_entry;             // the desktop file's name without ".desktop"
};

class MediaControls {
  public:
    virtual ~MediaControls() = default;
    MediaControls(const MediaControls&) = delete;
    MediaControls& operator=(const MediaControls&) = delete;

    // Enables the controls and their buttons and hands every button and position request to
    // handler, possibly on another thread. Once only.
    shell::Status attach(EventHandler handler) { return attach_impl(std::move(handler)); }
    // Fields left absent keep what the controls showed before.
    shell::Status set_metadata(const Metadata& metadata) { return set_metadata_impl(metadata); }
    shell::Status set_playback(Playback playback) { return set_playback_impl(playback); }

  protected:
    MediaControls() = default;
    virtual shell::Status set_metadata_impl(const Metadata& metadata) = 0;
    virtual shell::Status set_playback_impl(Playback playback) = 0;
    // Not pure, so that controls written before attach existed still build.
    virtual shell::Status attach_impl(EventHandler) {
        return shell::make_error("these media controls take no event handler");
    }
};

// The platform's controls: MPRIS 2 on the session bus.
shell::Result<std::unique_ptr<MediaControls>> create_media_controls(const Options& options);

}  // namespace platform::media_controls
