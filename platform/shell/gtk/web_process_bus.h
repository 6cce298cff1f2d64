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

// The stand-in bus: a D-Bus server on a thread of its own, so that a web process waiting for
// its answer never waits for the UI thread. Each connection sees only itself.
class QuietBus {
  public:
    static Result<std::unique_ptr<QuietBus>> start();
    QuietBus();  // for start()
    QuietBus(const QuietBus&) = delete;
    QuietBus& operator=(const QuietBus&) = delete;
    ~QuietBus();

    // The address a client connects to.
    const std::string& address() const { return address_; }

  private:
    void serve(std::promise<Result<std::string>>& started);

    ownership::MainContextPtr context_;
    ownership::MainLoopPtr loop_;
    std::string address_;
    std::thread thread_;
};

// While one lives, the processes that this process starts get `address` as their session bus;
// the address this process had (or its absence) comes back when it ends. WebKit starts a web
// process inside the load call of a view that has none yet, with a copy of this process's
// environment. Only for the UI thread while the setup step builds the windows: nothing else of
// the program reads the environment then.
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
