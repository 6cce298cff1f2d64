/*
 * Presents the program to the desktop as an MPRIS 2 player on the session bus.
 * create_media_controls checks the bus name and opens the bus. attach exports the object and
 * claims the name, and from then on incoming calls become Events for the handler. set_metadata and
 * set_playback store what is shown, and property reads are answered from that stored state. mutex_
 * guards shown_, playback_, track_ and handler_, because calls from the bus and calls from the
 * owner both reach them, possibly on different threads.
 */
#include "media_controls/mpris.h"

#include <cstdint>
#include <tuple>

#include "embedded/mpris_xml.h"

namespace platform::media_controls {
namespace {

// Stopped, and any value outside the three enumerators, falls through to "Stopped".
const char* status_text(Playback playback) {
    switch (playback) {
        case Playback::playing:
            return "Playing";
        case Playback::paused:
            return "Paused";
        case Playback::stopped:
            break;
    }
    return "Stopped";
}

shell::Status check_text(const std::optional<std::string>& text, const char* field) {
    // An absent field passes. Because the size is passed explicitly, a string with an embedded NUL
    // byte fails as well.
    if (text && !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) {
        return shell::make_error(std::string("the ") + field + " is not valid UTF-8");
    }
    return {};
}

shell::Status check_metadata(const Metadata& metadata) {
    for (const auto& [text, field] :
         {std::pair{&metadata.title, "title"}, std::pair{&metadata.album, "album"},
          std::pair{&metadata.artist, "artist"}, std::pair{&metadata.cover_url, "cover address"}}) {
        if (shell::Status valid = check_text(*text, field); !valid) {
            return valid;
        }
    }
    // The cover must also parse as an absolute URI. "cover.png" has no scheme and is rejected,
    // with GLib's message appended.
    ownership::ErrorSlot error;
    if (metadata.cover_url &&
        !g_uri_is_valid(metadata.cover_url->c_str(), G_URI_FLAGS_NONE, error.out())) {
        return shell::make_error("the cover address " + *metadata.cover_url +
                                 " is not an address: " + error.message());
    }
    return {};
}

struct Merged {
    bool changed = false;
    // Only the title, album and artist name a track. A change of cover alone sets changed but not
    // new_track.
    bool new_track = false;  // the title, the artist or the album changed
};

// Copies the fields that update carries over those of shown.
Merged merge(Metadata& shown, const Metadata& update) {
    Merged merged;
    for (auto [target, source, names_track] :
         {std::tuple{&shown.title, &update.title, true},
          std::tuple{&shown.album, &update.album, true},
          std::tuple{&shown.artist, &update.artist, true},
          std::tuple{&shown.cover_url, &update.cover_url, false}}) {
        // An absent update field leaves the shown value alone, and an equal one counts as no
        // change. Example: shown title "A", update title "A" and artist "B" with no artist shown
        // gives changed and new_track.
        if (*source && *target != *source) {
            *target = *source;
            merged.changed = true;
            merged.new_track = merged.new_track || names_track;
        }
    }
    return merged;
}

// Every song and every clip is a track of its own: clients see a new one begin.
std::string track_id(std::uint64_t track) {
    // Track 0, before any title, artist or album has been set, maps to the NoTrack path. Track 3
    // becomes "/zentrova/track/3".
    return track == 0 ? mpris_no_track : mpris_track_prefix + std::to_string(track);
}

GVariant* empty_strings() {
    // A null array with length 0 builds an empty string array.
    return g_variant_new_strv(nullptr, 0);
}

}  // namespace

shell::Result<std::unique_ptr<MediaControls>> create_media_controls(const Options& options) {
    std::string name = "org.mpris.MediaPlayer2." + options.player_name;
    // The prefix already ends in a dot, so an empty player_name, or one with characters that bus
    // names forbid, makes the whole name invalid.
    if (!g_dbus_is_name(name.c_str()) || g_dbus_is_unique_name(name.c_str())) {
        return shell::make_error(name + " is not a bus name");
    }
    auto bus = gdbus::session_bus();
    if (!bus) {
        return bus.error();
    }
    // The Mpris pointer is converted to its MediaControls base for the Result.
    return std::unique_ptr<MediaControls>(std::make_unique<Mpris>(options, std::move(bus).value()));
}

Mpris::Mpris(Options options, ownership::GObjectPtr<GDBusConnection> connection)
    : options_(std::move(options)), connection_(std::move(connection)) {}

Mpris::~Mpris() = default;

shell::Status Mpris::attach_impl(EventHandler handler) {
    if (!handler) {
        return shell::make_error("no event handler to attach");
    }
    // object_ is set only after both export and name ownership succeed, so a failed attach leaves
    // object_ empty and may be tried again.
    if (object_) {
        return shell::make_error("the media controls are attached already");
    }
    {
        // The handler is stored before anything is exported, so calls that arrive as soon as the
        // object is exported already find it.
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    // ObjectHandler is a private base, and this binding is made inside the class, where that base
    // is reachable.
    gdbus::ObjectHandler& calls = *this;
    auto object = std::make_unique<gdbus::ExportedObject>(connection_.get(), mpris_path, calls);
    if (shell::Status exported = object->export_interfaces(zr::embedded::mpris_xml()); !exported) {
        return exported;
    }
    // The name is claimed only after the interfaces are exported. If claiming fails, the local
    // object is destroyed when it leaves scope.
    auto name = gdbus::BusName::own(connection_.get(), bus_name());
    if (!name) {
        return name.error();
    }
    object_ = std::move(object);
    name_.emplace(std::move(name).value());
    return {};
}

shell::Status Mpris::set_metadata_impl(const Metadata& metadata) {
    if (shell::Status valid = check_metadata(metadata); !valid) {
        return valid;
    }
    Merged merged;
    {
        std::lock_guard lock(mutex_);
        // A new title, artist or album moves track_ on by one, so clients see a new track id; a
        // change of cover alone keeps the id.
        merged = merge(shown_, metadata);
        if (merged.new_track) {
            ++track_;
        }
    }
    // This runs after the lock is released, because the property getters such as metadata_variant
    // take mutex_, which is not recursive.
    if (merged.changed) {
        announce("Metadata");
    }
    return {};
}

shell::Status Mpris::set_playback_impl(Playback playback) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Reporting the same state again emits no signal.
        changed = playback_ != playback;
        playback_ = playback;
    }
    if (changed) {
        announce("PlaybackStatus");
    }
    return {};
}

void Mpris::announce(const char* property) const {
    // Before attach nothing is exported, so changes are only stored. They are read back later
    // through the getters.
    if (object_) {
        object_->emit_properties_changed(mpris_player_interface, {property});
    }
}

void Mpris::deliver(const Event& event) {
    EventHandler handler;
    {
        std::lock_guard lock(mutex_);
        // The handler is copied under the lock and called outside it. The handler can then call
        // set_metadata or set_playback, which take mutex_, without deadlocking.
        handler = handler_;
    }
    if (handler) {
        handler(event);
    }
}

void Mpris::on_method_call(std::string_view interface, std::string_view method,
                           GVariant* parameters, GDBusMethodInvocation* invocation) {
    // Calls on any interface other than the player are handled as root methods.
    if (interface == mpris_player_interface) {
        answer_player_call(method, parameters, invocation);
        return;
    }
    // Raise and Quit: CanRaise and CanQuit are false, so both do nothing.
    if (gdbus::check_arguments(invocation, parameters, "()")) {
        gdbus::reply_empty(invocation);
    }
}

void Mpris::answer_player_call(std::string_view method, GVariant* parameters,
                               GDBusMethodInvocation* invocation) {
    if (method == "Seek") {
        if (gdbus::check_arguments(invocation, parameters, "(x)")) {
            gint64 offset = 0;
            g_variant_get(parameters, "(x)", &offset);
            // The reply is sent before the event is delivered, so the caller never waits on the
            // handler. Only the sign of the offset is kept: -5000000 gives seek_backward, and 0
            // gives a reply but no event.
            gdbus::reply_empty(invocation);
            if (offset != 0) {
                deliver({Event::Kind::button,
                         offset > 0 ? Button::seek_forward : Button::seek_backward, 0});
            }
        }
        return;
    }
    if (method == "SetPosition") {
        if (gdbus::check_arguments(invocation, parameters, "(ox)")) {
            gint64 position = 0;
            // "&o" borrows the track path and the null pointer skips it, so the target track is
            // ignored.
            g_variant_get(parameters, "(&ox)", nullptr, &position);
            gdbus::reply_empty(invocation);
            // The position arrives in microseconds: 90000000 becomes 90.0 seconds. The button
            // field carries no meaning for set_position.
            deliver({Event::Kind::set_position, Button::play, static_cast<double>(position) / 1e6});
        }
        return;
    }
    if (method == "OpenUri") {
        // The refusal matches SupportedUriSchemes, which is reported as empty.
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED,
                                              "the player plays only its own stations");
        return;
    }
    // Every remaining player method takes no arguments.
    if (!gdbus::check_arguments(invocation, parameters, "()")) {
        return;
    }
    std::optional<Button> button;
    if (method == "PlayPause") {
        std::lock_guard lock(mutex_);
        // The toggle is resolved here from the stored state: playing gives pause, while paused or
        // stopped gives play.
        button = playback_ == Playback::playing ? Button::pause : Button::play;
    } else if (method == "Play") {
        button = Button::play;
    } else if (method == "Pause") {
        button = Button::pause;
    } else if (method == "Stop") {
        button = Button::stop;
    } else if (method == "Next") {
        button = Button::next;
    } else if (method == "Previous") {
        button = Button::previous;
    }
    // A method name not matched above still gets an empty reply, but no event.
    gdbus::reply_empty(invocation);
    if (button) {
        deliver({Event::Kind::button, *button, 0});
    }
}

GVariant* Mpris::on_get_property(std::string_view interface, std::string_view property,
                                 GError** error) {
    GVariant* value =
        interface == mpris_player_interface ? player_property(property) : root_property(property);
    // A null from either helper means the name is unknown, and unknown_property reports it through
    // error.
    return value != nullptr ? value : gdbus::unknown_property(property, error);
}

// The player has one volume and one rate, both 1.0. A set of either is taken and changes
// nothing, as MPRIS allows for values a player cannot use; clients that moved a control at once
// are told the value that stays. (Refusing, or declaring the properties read-only, makes
// playerctl and others report an error for a player that says it can be controlled.)
bool Mpris::on_set_property(std::string_view interface, std::string_view property, GVariant*,
                            GError** error) {
    if (interface == mpris_player_interface && (property == "Volume" || property == "Rate")) {
        announce(property == "Volume" ? "Volume" : "Rate");
        return true;
    }
    // Every other property is handed to the base class without its value.
    return ObjectHandler::on_set_property(interface, property, nullptr, error);
}

GVariant* Mpris::root_property(std::string_view property) {
    if (property == "CanQuit" || property == "CanRaise" || property == "HasTrackList") {
        return g_variant_new_boolean(FALSE);
    }
    if (property == "Identity") {
        return g_variant_new_string(options_.identity.c_str());
    }
    if (property == "DesktopEntry") {
        return g_variant_new_string(options_.desktop_entry.c_str());
    }
    if (property == "SupportedUriSchemes" || property == "SupportedMimeTypes") {
        return empty_strings();
    }
    return nullptr;
}

GVariant* Mpris::player_property(std::string_view property) {
    if (property == "PlaybackStatus") {
        std::lock_guard lock(mutex_);
        return g_variant_new_string(status_text(playback_));
    }
    if (property == "Metadata") {
        return metadata_variant();
    }
    if (property == "Rate" || property == "Volume" || property == "MinimumRate" ||
        property == "MaximumRate") {
        return g_variant_new_double(1.0);
    }
    if (property == "Position") {
        // Position is always reported as 0, which fits CanSeek being false.
        return g_variant_new_int64(0);
    }
    if (property == "CanGoNext" || property == "CanGoPrevious" || property == "CanPlay" ||
        property == "CanPause" || property == "CanControl") {
        return g_variant_new_boolean(TRUE);
    }
    if (property == "CanSeek") {
        return g_variant_new_boolean(FALSE);
    }
    return nullptr;
}

GVariant* Mpris::metadata_variant() {
    // The lock is held for the whole build, so the track id and all the fields come from one
    // consistent state.
    std::lock_guard lock(mutex_);
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    // mpris:trackid is always present; each other key appears only once its field has been set.
    g_variant_builder_add(&fields, "{sv}", "mpris:trackid",
                          g_variant_new_object_path(track_id(track_).c_str()));
    if (shown_.title) {
        g_variant_builder_add(&fields, "{sv}", "xesam:title",
                              g_variant_new_string(shown_.title->c_str()));
    }
    if (shown_.artist) {
        // xesam:artist is a string list, so the single artist becomes a list of one.
        const gchar* artists[] = {shown_.artist->c_str()};
        g_variant_builder_add(&fields, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
    }
    if (shown_.album) {
        g_variant_builder_add(&fields, "{sv}", "xesam:album",
                              g_variant_new_string(shown_.album->c_str()));
    }
    if (shown_.cover_url) {
        g_variant_builder_add(&fields, "{sv}", "mpris:artUrl",
                              g_variant_new_string(shown_.cover_url->c_str()));
    }
    return g_variant_builder_end(&fields);
}

}  // namespace platform::media_controls
