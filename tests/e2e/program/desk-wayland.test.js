"use strict";
// A Wayland desktop that offers an X server (weston with XWayland): the program runs there as on
// X11, so that its window rules hold. Its windows are X11 windows of XWayland's display, and a
// tray click opens the mini player asking for the window states it asks for on X11.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { paths, startSession } = require("../support");
const { PROGRAM } = require("./player");
const { findMini, waitShown, waitHidden } = require("./desk");

// Above the other windows, out of the taskbar and out of the pager.
const MINI_STATES = ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_SKIP_TASKBAR"];

test("under weston with XWayland the windows are X11 windows and the mini player asks to stay above", async (t) => {
  const session = await startSession({ t, wayland: true });
  await session.startDevRadio();
  const watcher = await session.startWatcher();
  const identifier = paths.appIdentifier();
  const app = session.spawn(PROGRAM);
  // Registered in the tray, the program runs with its windows made.
  const tray = await session.trayItemFrom(watcher, 30000);
  const main = await session.windows.find({ name: "ZENTROVA Radio", pid: app.pid, visible: true });
  assert.deepEqual(await session.windows.wmClass(main), [identifier, identifier]);

  // Weston's X window manager keeps none of these states once the window maps: the request says
  // what the program asked.
  const states = await session.windows.recordRequests(main, "_NET_WM_STATE");
  await tray.activate(1200, 1010);
  const mini = await findMini(session, app, main);
  await waitShown(session, mini);
  assert.deepEqual(await session.windows.wmClass(mini), [identifier, identifier]);
  const asked = await states.waitFor(mini);
  assert.equal(asked.mode, "replace");
  assert.deepEqual([...asked.atoms].sort(), MINI_STATES);

  // The next click closes it again, as on X11.
  await tray.activate(1200, 1010);
  await waitHidden(session, mini);
  assert.ok(await session.windows.isViewable(main), "the main window went away");
});
