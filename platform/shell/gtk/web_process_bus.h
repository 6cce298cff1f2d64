#pragma once
// The session bus that WebKit's web processes get.
//
// WebKitGTK's web process puts a media player of its own on the session bus
// (org.mpris.MediaPlayer2.<application id>.Sandboxed.instance-N) as soon as a page makes a sound
// of any kind: an audio or video element, a Web Audio graph. No WebKitGTK feature or setting
// turns it off, and the sandbox's bus proxy lets exactly that name through. The program has a
// player of its own, and a desktop's media keys reach whichever player it finds first. The web
// process reaches the session bus only through the address in the environment it starts with,
// and it has nothing else to do there (accessibility has a bus of its own, whose address the
// web context hands over). So it starts on a bus of its own: a quiet stand-in inside this
// process that answers what GLib asks of a bus (Hello, RequestName) and passes nothing on. The
// engine's player lives there, where no desktop client looks, and the engine's media sessions
// run as they would on a real bus.

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ownership/ownership.h"
#include "shell/result.h"

namespace platform::shell::gtk {

// The address for when the stand-in cannot start: one that leads nowhere, so that GLib neither
// connects nor looks for another bus (the engine then warns once per media element).
inline constexpr const char* unreachable_bus_address = "disabled:";

// How many connections may be authenticating at once, and for how long each. A web process
// authenticates at once; a peer that connects and says nothing is let go when its time is up,
// and one beyond the bound at once, so that neither holds a thread or a descriptor for long.
inline constexpr std::size_t authenticating_connections_bound = 8;
inline constexpr std::chrono::seconds authentication_time_limit{10};

struct QuietBusLimits {
    std::size_t authenticating = authenticating_connections_bound;
    std::chrono::milliseconds authentication_time = authentication_time_limit;
};

// What the bus serves at the moment, counted on its thread: the connections open, and those
// still authenticating. For tests.
struct QuietBusLoad {
    std::atomic<std::size_t> clients = 0;
    std::atomic<std::size_t> authenticating = 0;
};

// The stand-in bus: a D-Bus server on a thread of its own, so that a web process waiting for
// its answer never waits for the UI thread; its connections are made, served and let go there.
// It listens in a folder of its own that only this user can enter (socket_folder.h), removed
// when it ends or the process exits, and once it listens it removes the folders of earlier runs
// that nobody serves any more. Each connection sees only itself.
class QuietBus {
  public:
    static Result<std::unique_ptr<QuietBus>> start(QuietBusLimits limits = {});
    explicit QuietBus(QuietBusLimits limits);  // for start()
    QuietBus(const QuietBus&) = delete;
    QuietBus& operator=(const QuietBus&) = delete;
    ~QuietBus();

    // The address a client connects to.
    const std::string& address() const { return address_; }
    const QuietBusLoad& load() const { return load_; }

  private:
    void serve(std::promise<Result<std::string>>& started);

    QuietBusLimits limits_;
    QuietBusLoad load_;
    ownership::MainContextPtr context_;
    ownership::MainLoopPtr loop_;
    std::string address_;
    std::thread thread_;
};

// While one lives, the processes that this process starts get `address` as their session bus;
// the address this process had (or its absence) comes back when it ends. WebKit starts a web
// process inside the load call of a view that has none yet, with a copy of this process's
// environment. Only for the UI thread, around such a load: while the setup step builds the
// windows, when nothing else of the program reads the environment, and when a page whose web
// process ended is loaded anew. Workers may read the environment then; where the session's
// variable is set, as on every desktop, glibc replaces its value in place, and a reader sees
// the old text or the new one.
class SessionBusForChildren {
  public:
    explicit SessionBusForChildren(const std::string& address);
    ~SessionBusForChildren();
    SessionBusForChildren(const SessionBusForChildren&) = delete;
    SessionBusForChildren& operator=(const SessionBusForChildren&) = delete;

  private:
    std::optional<std::string> address_;
};

}  // namespace platform::shell::gtk
