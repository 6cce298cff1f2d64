#pragma once
// The one hand-off onto the UI thread: the thread that runs the GTK main loop on the default
// main context. Everything that comes back from workers, curl or D-Bus goes through here.

#include <functional>

namespace platform::shell::gtk {

// Marks the calling thread as the UI thread.
void claim_ui_thread();
bool on_ui_thread();

// Queues fn on the default main context, after work queued before it; callable from any
// thread. fn runs only while the main loop runs.
void ui_dispatch(std::function<void()> fn);

}  // namespace platform::shell::gtk
