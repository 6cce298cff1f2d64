"use strict";
// Where no notification area shows the tray icon, the tray is no way back to a hidden window:
// the main window then stays reachable (minimised, it stays in the taskbar) and its close
// button ends the program. With a tray icon shown it hides instead (desk-windows).
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { startSession } = require("../support");
const { waitUntilReady, PROGRAM } = require("./player");

const cases = [
  { name: "without a session bus", session: { dbus: false }, area: null },
  { name: "on a bus without a notification area", session: {}, area: null },
  // A watcher's name with nothing behind it: every registration is answered with an error.
  { name: "beside a notification area that refuses the icon", session: {}, area: (s) => s.startPeer({ name: "org.kde.StatusNotifierWatcher" }) },
];

for (const c of cases) {
  test(`${c.name}, minimising keeps the main window in the taskbar and closing it ends the program with 0`, async (t) => {
    const session = await startSession({ t, ...c.session });
    const radio = await session.startDevRadio();
    if (c.area) await c.area(session);
    const since = radio.mark();
    const app = session.spawn(PROGRAM, []);
    const main = await session.windows.find({ name: "ZENTROVA Radio", pid: app.pid, visible: true }, 30000);
    await radio.waitForRequest({ path: /^\/api\/nowplaying/, since }, 30000);
    await waitUntilReady(session, main);

    await session.windows.minimize(main);
    await session.windows.settle();
    assert.ok((await session.windows.list()).includes(main), "minimised, the main window left the taskbar");
    await session.windows.activate(main);

    await session.windows.close(main);
    assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
  });
}
