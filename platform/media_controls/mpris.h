#pragma once
// The media controls as an MPRIS 2 player on the session bus. Method calls arrive on the main
// context that was current at attach; the player's buttons become events for the handler.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gdbus/bus.h"
#include "gdbus/exported_object.h"
#include "media_controls/media_controls.h"

namespace platform::media_controls {

inline constexpr const char* mpris_path = "/org/mpris/MediaPlayer2";
inline constexpr const char* mpris_root_interface = "org.mpris.MediaPlayer2";
inline constexpr const char* mpris_player_interface = "org.mpris.MediaPlayer2.Player";
// What plays is track N, counted from 1 with every new title, artist or station; before the
// first report there is no track.
inline constexpr const char* mpris_track_prefix = "/zentrova/track/";
inline constexpr const char* mpris_no_track = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

class Mpris final : public MediaControls, private gdbus::ObjectHandler {
  public:
    Mpris(Options options, ownership::GObjectPtr<GDBusConnection> connection);
    Mpris(const Mpris&) = delete;
    Mpris& operator=(const Mpris&) = delete;
    ~Mpris() override;

    std::string bus_name() const { return "org.mpris.MediaPlayer2." + options_.player_name; }

  protected:
    shell::Status set_metadata_impl(const Metadata& metadata) override;
    shell::Status set_playback_impl(Playback playback) override;
    shell::Status attach_impl(EventHandler handler) override;

  private:
    void on_method_call(std::string_view interface, std::string_view method, GVariant* parameters,
                        GDBusMethodInvocation* invocation) override;
    GVariant* on_get_property(std::string_view interface, std::string_view property,
                              GError** error) override;
    bool on_set_property(std::string_view interface, std::string_view property, GVariant* value,
                         GError** error) override;
    void answer_player_call(std::string_view method, GVariant* parameters,
                            GDBusMethodInvocation* invocation);
    void deliver(const Event& event);
    void announce(const char* property) const;
    GVariant* root_property(std::string_view property);
    GVariant* player_property(std::string_view property);
    GVariant* metadata_variant();

    Options options_;
    ownership::GObjectPtr<GDBusConnection> connection_;

    std::mutex mutex_;  // over what is shown and the handler
    Metadata shown_;
    Playback playback_ = Playback::stopped;
    std::uint64_t track_ = 0;
    EventHandler handler_;

    std::unique_ptr<gdbus::ExportedObject> object_;
    std::optional<gdbus::BusName> name_;
};

}  // namespace platform::media_controls
