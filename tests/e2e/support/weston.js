"use strict";
// A Wayland desktop for a session: weston on its headless backend with its XWayland module, the
// way a Wayland desktop offers X programs an X server. Weston binds the X display it chose
// itself and starts XWayland at the first X client; its own X window manager then manages the
// X windows (it keeps only fullscreen and maximised of _NET_WM_STATE, and no client list).
const fs = require("node:fs");

const X_SOCKETS = "/tmp/.X11-unix";
const WAYLAND_SOCKET = "wayland-0"; // in the session's own XDG_RUNTIME_DIR

// Weston binds its X socket in the shared folder and fails when it is missing, where Xvfb
// would make it.
function ensureXSocketFolder() {
  if (fs.mkdirSync(X_SOCKETS, { recursive: true })) fs.chmodSync(X_SOCKETS, 0o1777);
}

// Resolves with { program, wayland, display } once XWayland serves the display and weston's X
// window manager runs.
async function startWeston(session, { width = 1280, height = 1024 } = {}) {
  ensureXSocketFolder();
  const weston = session.spawn("weston", [
    "--backend=headless-backend.so", "--xwayland", "--no-config", `--socket=${WAYLAND_SOCKET}`,
    `--width=${width}`, `--height=${height}`, "--idle-time=0",
  ], { name: "weston" });
  const listening = await weston.waitForLine(/xserver listening on display (:\d+)/, 20000, { stream: "stderr" });
  const display = listening[1];
  const managing = weston.waitForLine(/created wm/, 20000, { stream: "stderr", after: listening.line });
  // The first client makes weston start XWayland; the window manager follows once it runs.
  await session.check("xprop", ["-root", "-display", display, "_NET_SUPPORTED"]);
  await managing;
  return { program: weston, wayland: WAYLAND_SOCKET, display };
}

module.exports = { startWeston };
