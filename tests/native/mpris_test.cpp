/*
 * Tests the MPRIS media controls on a private session bus by driving them the way outside clients
 * would: playerctl, gdbus and dbus-send run as commands, and a second bus connection records
 * PropertiesChanged signals. Each MprisTest creates controls for the player "zentrova" and
 * attaches a callback that appends every event to events_. Tests then either set playback or
 * metadata and read what clients see, or send client commands and check the events that arrived.
 * Further tests cover creation without a bus, a player name that makes no bus name, and attach
 * while another connection owns the name.
 */
#include "media_controls/mpris.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "gdbus/bus.h"
#include "ownership/ownership.h"
#include "private_bus.h"

namespace mc = platform::media_controls;
namespace gdbus = platform::gdbus;
namespace ownership = platform::ownership;
using zr::testing::iterate_until;
using zr::testing::run_command;

namespace {

// Runs playerctl against the "zentrova" player, counts a failed run as a test failure, and drops
// one trailing newline so outputs compare as plain words.
std::string playerctl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"playerctl", "-p", "zentrova"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = run_command(argv);
    EXPECT_TRUE(result.ok()) << result.err;
    return result.out.empty() || result.out.back() != '\n'
               ? result.out
               : result.out.substr(0, result.out.size() - 1);
}

std::string property(const std::string& interface, const std::string& name) {
    // Returns gdbus's printed reply, a one-element tuple such as "(<1.0>,)\n".
    auto answer =
        zr::testing::gdbus_call("org.mpris.MediaPlayer2.zentrova", "/org/mpris/MediaPlayer2",
                                "org.freedesktop.DBus.Properties.Get", {interface, name});
    EXPECT_TRUE(answer.ok()) << answer.err;
    return answer.out;
}

bool has_owner(const std::string& name) {
    // GetNameOwner fails for a name nobody owns, so ok() tells whether the name is taken.
    return zr::testing::gdbus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.GetNameOwner", {name})
        .ok();
}

// Every PropertiesChanged of the player, printed, as a client on a connection of its own hears
// them from the moment it is made.
class PropertyChanges {
  public:
    PropertyChanges() {
        // The null sender matches the signal from any sender; interface, member, path and arg0
        // narrow it to the player's PropertiesChanged.
        subscription_ = g_dbus_connection_signal_subscribe(
            listener_.get(), nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer data) {
                // Prints without type annotations; CharPtr frees the printed string after it is
                // copied into the vector.
                ownership::CharPtr text(g_variant_print(parameters, FALSE));
                static_cast<std::vector<std::string>*>(data)->emplace_back(text.get());
            },
            &changes, nullptr);
        // Makes sure the match is in place on the bus before the test changes anything, so the
        // first signals are not missed.
        zr::testing::sync_with_bus(listener_.get());
    }
    PropertyChanges(const PropertyChanges&) = delete;
    PropertyChanges& operator=(const PropertyChanges&) = delete;
    ~PropertyChanges() { g_dbus_connection_signal_unsubscribe(listener_.get(), subscription_); }

    std::vector<std::string> changes;

  private:
    // A connection of its own, so signals are received as a separate client would receive them.
    ownership::GObjectPtr<GDBusConnection> listener_ = zr::testing::second_connection();
    guint subscription_ = 0;
};

class MprisTest : public ::testing::Test {
  protected:
    // Every test of the suite runs on the same private bus, set up once.
    static void SetUpTestSuite() { zr::testing::use_private_session_bus(); }

    void SetUp() override {
        // Player name, identity and desktop entry, as PlayerDescribesItself reads them back.
        auto made = mc::create_media_controls({"zentrova", "ZENTROVA Radio", "zentrova-radio"});
        ASSERT_TRUE(made.ok()) << made.error().message;
        controls_ = std::move(made).value();
        // Every event the controls raise is appended to events_ for the test to inspect.
        ASSERT_TRUE(
            controls_->attach([this](const mc::Event& event) { events_.push_back(event); }).ok());
    }

    std::unique_ptr<mc::MediaControls> controls_;
    std::vector<mc::Event> events_;
};

}  // namespace

TEST(MprisWithoutBus, CreationFailsWithADiagnostic) {
    // Once the private bus is up, this process already has a working session bus, so a bad address
    // could not be tested.
    if (zr::testing::private_session_bus_started()) {
        GTEST_SKIP() << "this process is already on a session bus";
    }
    // Points the session bus at a path that cannot exist, so creation has no bus to connect to.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zentrova-test-bus", TRUE);
    auto made = mc::create_media_controls({"zentrova", "ZENTROVA Radio", ""});
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().message.find("no session bus"), std::string::npos)
        << made.error().message;
}

TEST(MprisOptions, APlayerNameThatMakesNoBusNameIsRefused) {
    // The name is refused because a bus name element may not start with a digit or contain a
    // space.
    auto made = mc::create_media_controls({"7 radio", "ZENTROVA Radio", ""});
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().message, "org.mpris.MediaPlayer2.7 radio is not a bus name");
}

TEST_F(MprisTest, PlayerctlCommandsArriveAsButtons) {
    using B = mc::Button;
    struct Case {
        std::string command;
        mc::Playback reported;
        B expected;
    };
    // play-pause depends on the reported state: playing becomes pause, while paused or stopped
    // becomes play.
    const std::vector<Case> cases = {
        {"play", mc::Playback::stopped, B::play},
        {"pause", mc::Playback::playing, B::pause},
        {"stop", mc::Playback::playing, B::stop},
        {"next", mc::Playback::playing, B::next},
        {"previous", mc::Playback::paused, B::previous},
        {"play-pause", mc::Playback::playing, B::pause},
        {"play-pause", mc::Playback::paused, B::play},
        {"play-pause", mc::Playback::stopped, B::play},
    };
    for (const Case& c : cases) {
        // Set before each command because the play-pause rows depend on it; events_ is cleared
        // afterwards, so only the command's own event is counted.
        ASSERT_TRUE(controls_->set_playback(c.reported).ok());
        events_.clear();
        playerctl({c.command});
        ASSERT_EQ(events_.size(), 1U) << c.command;
        EXPECT_EQ(events_[0].kind, mc::Event::Kind::button) << c.command;
        EXPECT_EQ(events_[0].button, c.expected) << c.command;
    }
}

TEST_F(MprisTest, StatusFollowsSetPlayback) {
    EXPECT_EQ(playerctl({"status"}), "Stopped");
    ASSERT_TRUE(controls_->set_playback(mc::Playback::playing).ok());
    EXPECT_EQ(playerctl({"status"}), "Playing");
    ASSERT_TRUE(controls_->set_playback(mc::Playback::paused).ok());
    EXPECT_EQ(playerctl({"status"}), "Paused");
    ASSERT_TRUE(controls_->set_playback(mc::Playback::stopped).ok());
    EXPECT_EQ(playerctl({"status"}), "Stopped");
}

// The Metadata fields are title, album, artist, cover address and one more; the format prints the
// artist before the album.
TEST_F(MprisTest, MetadataKeepsFieldsThatACallLeavesAbsent) {
    const std::string format =
        "{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:artUrl}}";
    ASSERT_TRUE(
        controls_
            ->set_metadata({"Song", "Radio Eins", "Band", "https://music.test/c.jpg", std::nullopt})
            .ok());
    EXPECT_TRUE(std::regex_match(playerctl({"metadata", "--format", format}),
                                 std::regex("'/zentrova/track/[0-9]+'\\|Song\\|Band\\|Radio "
                                            "Eins\\|https://music.test/c.jpg")));

    // Only the title is given, so the album, artist and cover from the previous call must still be
    // shown.
    ASSERT_TRUE(
        controls_
            ->set_metadata({"Other Song", std::nullopt, std::nullopt, std::nullopt, std::nullopt})
            .ok());
    EXPECT_TRUE(std::regex_match(playerctl({"metadata", "--format", format}),
                                 std::regex("'/zentrova/track/[0-9]+'\\|Other Song\\|Band\\|Radio "
                                            "Eins\\|https://music.test/c.jpg")));
    // The plain listing, one line a field.
    std::string listing = playerctl({"metadata"});
    // The plain listing starts each line with the player name, then the key, then the value.
    EXPECT_TRUE(std::regex_search(listing, std::regex("zentrova xesam:title +Other Song")))
        << listing;
    EXPECT_TRUE(std::regex_search(listing, std::regex("zentrova xesam:album +Radio Eins")))
        << listing;
    // The artist is a list of one name.
    EXPECT_NE(
        property("org.mpris.MediaPlayer2.Player", "Metadata").find("'xesam:artist': <['Band']>"),
        std::string::npos);
}

TEST_F(MprisTest, EachSongHasATrackIdOfItsOwn) {
    // playerctl prints the path in quotes.
    auto track_id = [] {
        std::string printed = playerctl({"metadata", "mpris:trackid"});
        return printed.size() >= 2 ? printed.substr(1, printed.size() - 2) : printed;
    };
    auto set = [this](mc::Metadata metadata) {
        ASSERT_TRUE(controls_->set_metadata(metadata).ok());
    };
    // Until any metadata is set, the trackid is the MPRIS NoTrack path.
    EXPECT_EQ(track_id(), "/org/mpris/MediaPlayer2/TrackList/NoTrack") << "before any song";

    struct Step {
        const char* what;
        mc::Metadata metadata;
        bool new_track;
    };
    // A new id comes with a change of title, album or artist; a repeated report or a new cover
    // keeps the id, and returning to an earlier song still gets a fresh id.
    const std::vector<Step> steps = {
        {"a first song", {"Song", "Radio Eins", "Band", "https://music.test/a.jpg", {}}, true},
        {"the same report again",
         {"Song", "Radio Eins", "Band", "https://music.test/a.jpg", {}},
         false},
        {"its cover only", {{}, {}, {}, "https://music.test/b.jpg", {}}, false},
        {"another title", {"Next Song", {}, {}, {}, {}}, true},
        {"another artist", {{}, {}, "Other Band", {}, {}}, true},
        {"the same song on another station", {{}, "Radio Zwei", {}, {}, {}}, true},
        {"an AM clip", {"Clip", "Teil 1", "Serie", "https://music.test/c.jpg", {}}, true},
        {"the next clip", {"Other Clip", {}, {}, "https://music.test/d.jpg", {}}, true},
        {"the first song once more", {"Song", "Radio Eins", "Band", {}, {}}, true},
    };
    // Holds every id handed out for a new track, so a reused id makes insert fail.
    std::set<std::string> seen;
    std::string last;
    for (const Step& step : steps) {
        set(step.metadata);
        std::string id = track_id();
        EXPECT_TRUE(g_variant_is_object_path(id.c_str())) << step.what << ": " << id;
        EXPECT_NE(id, "/org/mpris/MediaPlayer2/TrackList/NoTrack") << step.what;
        if (step.new_track) {
            EXPECT_TRUE(seen.insert(id).second) << step.what << ": " << id << " came before";
        } else {
            EXPECT_EQ(id, last) << step.what;
        }
        last = id;
    }
}

// A call with one bad field is refused whole: neither a bad cover address nor a title that is not
// valid UTF-8 may replace the title "Song".
TEST_F(MprisTest, RefusedMetadataChangesNothing) {
    ASSERT_TRUE(
        controls_->set_metadata({"Song", std::nullopt, std::nullopt, std::nullopt, std::nullopt})
            .ok());
    auto refused =
        controls_->set_metadata({"New", std::nullopt, std::nullopt, "no address", std::nullopt});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("the cover address no address is not an address"),
              std::string::npos);
    EXPECT_FALSE(controls_
                     ->set_metadata({std::string("\xc3("), std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt})
                     .ok());
    EXPECT_EQ(playerctl({"metadata", "title"}), "Song");
}

// The second set_playback(playing) changes nothing and sends no signal, so the second recorded
// change is the metadata one.
TEST_F(MprisTest, ClientsFollowThroughPropertiesChanged) {
    PropertyChanges recorder;
    const std::vector<std::string>& changes = recorder.changes;
    ASSERT_TRUE(controls_->set_playback(mc::Playback::playing).ok());
    ASSERT_TRUE(controls_->set_playback(mc::Playback::playing).ok());  // no change, no signal
    ASSERT_TRUE(
        controls_->set_metadata({"Song", std::nullopt, std::nullopt, std::nullopt, std::nullopt})
            .ok());
    // Runs the main loop until both signals have arrived, or fails.
    ASSERT_TRUE(iterate_until([&] { return changes.size() >= 2; }));
    EXPECT_EQ(changes[0], "('org.mpris.MediaPlayer2.Player', {'PlaybackStatus': <'Playing'>}, [])");
    // Only trackid and title appear, because the call left the other fields absent.
    EXPECT_TRUE(std::regex_search(
        changes[1], std::regex("'Metadata': <\\{'mpris:trackid': <objectpath "
                               "'/zentrova/track/[0-9]+'>, 'xesam:title': <'Song'>\\}>")))
        << changes[1];
}

// GetAll answers in gdbus's printed form, so the property order and value types must match
// exactly; before any metadata the trackid is NoTrack.
TEST_F(MprisTest, PlayerDescribesItself) {
    auto all = [](const std::string& interface) {
        auto answer =
            zr::testing::gdbus_call("org.mpris.MediaPlayer2.zentrova", "/org/mpris/MediaPlayer2",
                                    "org.freedesktop.DBus.Properties.GetAll", {interface});
        EXPECT_TRUE(answer.ok()) << answer.err;
        return answer.out;
    };
    EXPECT_EQ(all("org.mpris.MediaPlayer2"),
              "({'CanQuit': <false>, 'CanRaise': <false>, 'HasTrackList': <false>, "
              "'Identity': <'ZENTROVA Radio'>, 'DesktopEntry': <'zentrova-radio'>, "
              "'SupportedUriSchemes': <@as []>, 'SupportedMimeTypes': <@as []>},)\n");
    EXPECT_EQ(all("org.mpris.MediaPlayer2.Player"),
              "({'PlaybackStatus': <'Stopped'>, 'Rate': <1.0>, "
              "'Metadata': <{'mpris:trackid': <objectpath "
              "'/org/mpris/MediaPlayer2/TrackList/NoTrack'>}>, "
              "'Volume': <1.0>, 'Position': <int64 0>, 'MinimumRate': <1.0>, "
              "'MaximumRate': <1.0>, 'CanGoNext': <true>, 'CanGoPrevious': <true>, "
              "'CanPlay': <true>, 'CanPause': <true>, 'CanSeek': <false>, "
              "'CanControl': <true>},)\n");
}

// Sets of Volume and Rate are accepted without error, but the values stay at 1.0, and each set
// sends a change with 1.0 so clients move their slider back.
TEST_F(MprisTest, VolumeAndRateTakeAnyValueAndStayAtOne) {
    PropertyChanges recorder;
    const std::vector<std::string>& changes = recorder.changes;

    // playerctl would report a refused set on standard error and end with an error.
    for (const char* volume : {"0.5", "0", "1.5"}) {
        auto set = run_command({"playerctl", "-p", "zentrova", "volume", volume});
        EXPECT_TRUE(set.ok()) << set.err;
        EXPECT_EQ(set.err, "") << volume;
        EXPECT_EQ(playerctl({"volume"}), "1.000000") << volume;
    }
    // One Volume change for each of the three sets.
    ASSERT_TRUE(iterate_until([&] { return changes.size() >= 3; }));
    // Clients that moved a slider at once hear where it stays.
    EXPECT_EQ(changes[0], "('org.mpris.MediaPlayer2.Player', {'Volume': <1.0>}, [])");

    // Rate is set through Properties.Set directly, as the fourth change shows.
    auto rate = zr::testing::gdbus_call(
        "org.mpris.MediaPlayer2.zentrova", "/org/mpris/MediaPlayer2",
        "org.freedesktop.DBus.Properties.Set", {"org.mpris.MediaPlayer2.Player", "Rate", "<2.0>"});
    EXPECT_TRUE(rate.ok()) << rate.err;
    EXPECT_EQ(property("org.mpris.MediaPlayer2.Player", "Rate"), "(<1.0>,)\n");
    ASSERT_TRUE(iterate_until([&] { return changes.size() >= 4; }));
    EXPECT_EQ(changes[3], "('org.mpris.MediaPlayer2.Player', {'Rate': <1.0>}, [])");

    // A value of another type is still refused.
    auto wrong =
        zr::testing::gdbus_call("org.mpris.MediaPlayer2.zentrova", "/org/mpris/MediaPlayer2",
                                "org.freedesktop.DBus.Properties.Set",
                                {"org.mpris.MediaPlayer2.Player", "Volume", "<'loud'>"});
    EXPECT_FALSE(wrong.ok());
    // None of the property sets above may reach the controls as events.
    EXPECT_TRUE(events_.empty());
}

TEST_F(MprisTest, SeekAndSetPositionAreReadAndPassedOn) {
    auto call = [](const std::string& method, const std::vector<std::string>& arguments) {
        return zr::testing::gdbus_call("org.mpris.MediaPlayer2.zentrova", "/org/mpris/MediaPlayer2",
                                       "org.mpris.MediaPlayer2.Player." + method, arguments);
    };
    // Offsets are in microseconds: +5000000 gives seek_forward, −5000000 gives seek_backward, and
    // the SetPosition value of 2500000 becomes 2.5 seconds.
    ASSERT_TRUE(call("Seek", {"5000000"}).ok());
    ASSERT_TRUE(call("Seek", {"-5000000"}).ok());
    ASSERT_TRUE(call("SetPosition", {"/zentrova/track/current", "2500000"}).ok());
    ASSERT_EQ(events_.size(), 3U);
    EXPECT_EQ(events_[0].button, mc::Button::seek_forward);
    EXPECT_EQ(events_[1].button, mc::Button::seek_backward);
    EXPECT_EQ(events_[2].kind, mc::Event::Kind::set_position);
    EXPECT_DOUBLE_EQ(events_[2].position_seconds, 2.5);

    // A string where Seek expects a number must be refused by the bus layer with InvalidArgs, and
    // no event may be added.
    auto wrong = run_command({"dbus-send", "--session", "--print-reply",
                              "--dest=org.mpris.MediaPlayer2.zentrova", "/org/mpris/MediaPlayer2",
                              "org.mpris.MediaPlayer2.Player.Seek", "string:far"});
    EXPECT_FALSE(wrong.ok());
    EXPECT_NE(wrong.err.find("org.freedesktop.DBus.Error.InvalidArgs"), std::string::npos);
    EXPECT_EQ(events_.size(), 3U);
}

TEST(MprisAttach, FailsWhileAnotherProcessOwnsTheNameAndLeavesNothingExported) {
    // Runs outside the fixture so no controls of this process own the name beforehand.
    zr::testing::use_private_session_bus();
    const std::string name = "org.mpris.MediaPlayer2.zentrova";
    // Waits until no owner is left, such as one from an earlier test's controls.
    ASSERT_TRUE(iterate_until([&] { return !has_owner(name); }));
    auto other = zr::testing::second_connection();
    std::optional<gdbus::BusName> taken;
    {
        // The name is owned from a second connection, which the controls see as another process;
        // moving it into taken lets taken.reset() release it.
        auto owned = gdbus::BusName::own(other.get(), name);
        ASSERT_TRUE(owned.ok());
        taken.emplace(std::move(owned).value());
    }
    auto made = mc::create_media_controls({"zentrova", "ZENTROVA Radio", ""});
    ASSERT_TRUE(made.ok());
    auto attached = made.value()->attach([](const mc::Event&) {});
    ASSERT_FALSE(attached.ok());
    EXPECT_EQ(attached.error().message,
              "the bus name org.mpris.MediaPlayer2.zentrova could not be owned: another process "
              "owns it");

    // Once the name is free the same controls attach: the failed try exported nothing.
    taken.reset();
    ASSERT_TRUE(iterate_until([&] { return !has_owner(name); }));
    // The first attach after the name is freed succeeds, and a second attach on the same controls
    // is refused.
    EXPECT_TRUE(made.value()->attach([](const mc::Event&) {}).ok());
    EXPECT_FALSE(made.value()->attach([](const mc::Event&) {}).ok());
    EXPECT_EQ(playerctl({"status"}), "Stopped");
}
