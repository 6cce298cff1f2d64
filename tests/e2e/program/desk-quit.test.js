"use strict";
// The tray's quit item is the one way out: it ends the program while a station plays, and the
// program's names leave the bus with it.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { loudness, paths, until } = require("../support");
const { startPlayer, MPRIS_NAME } = require("./player");

test("\"ZENTROVA Radio beenden\" ends the program with 0 while a station plays", async (t) => {
  const { session, tray, app, mpris, watcher, main } = await startPlayer(t);
  const mprisName = `org.mpris.MediaPlayer2.${MPRIS_NAME}`;
  await mpris.play();
  await mpris.waitForStatus("Playing", 20000);
  await session.audio.waitForPlayback();
  await until("the station to sound", async () => (await loudness(await session.audio.record(1))).rms > 0.01, { timeoutMs: 20000 });
  assert.ok(await session.bus.nameOwner(mprisName), "no media controls on the bus");
  assert.ok(await session.bus.nameOwner(paths.appIdentifier()), "no single-instance claim on the bus");
  assert.equal(watcher.current.length, 1);

  await (await tray.menu()).click("ZENTROVA Radio beenden");
  assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });

  await session.bus.waitForNameGone(mprisName);
  await session.bus.waitForNameGone(tray.busName);
  // The single-instance claim is given up, so the next start is a first one.
  await session.bus.waitForNameGone(paths.appIdentifier());
  await until("the watcher to drop the tray item", () => watcher.current.length === 0);
  // Nothing of the program stays on the bus: its web engine's processes end with it.
  await until("every name of the program to leave the bus", async () =>
    (await session.bus.listNames()).every((n) => !n.includes(paths.appIdentifier()) && !/StatusNotifierItem/.test(n)));
  assert.deepEqual(await session.windows.search({ pid: app.pid }), []);
  assert.equal((await session.windows.list()).includes(main), false);
});
