"use strict";
// The session bus can go away under a running desktop (its daemon ends or is killed). The
// program then loses its tray icon and its media controls, and nothing else: the station plays
// on, the main window stays, and the window's close button becomes the way out.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { loudness, until } = require("../support");
const { startPlayer } = require("./player");
const { ownLines } = require("./desk");

test("losing the session bus leaves the program playing, and closing the window ends it with 0", async (t) => {
  const { session, app, main, mpris } = await startPlayer(t);
  await mpris.play();
  await mpris.waitForStatus("Playing", 20000);
  await session.audio.waitForPlayback();
  await until("the station to sound", async () => (await loudness(await session.audio.record(1))).rms > 0.01, { timeoutMs: 20000 });

  const after = app.mark();
  session.busDaemon.signal("SIGKILL");
  await session.busDaemon.waitForExit(10000);
  await app.waitForLine(/^\[shell\] /, 10000, { stream: "stderr", after });

  // Long enough for the old fault (the shared connection's exit-on-close) to have struck many
  // times over, measured in sound rather than in time.
  for (let second = 0; second < 5; second++) {
    const level = await loudness(await session.audio.record(1));
    assert.ok(app.running, `the program ended after the bus went: ${JSON.stringify(app.exit)}`);
    assert.ok(level.rms > 0.01, `silent after the bus went (second ${second + 1}): rms ${level.rms}`);
  }
  assert.equal(await session.windows.isViewable(main), true, "the main window went with the bus");
  assert.deepEqual(ownLines(app, after), ["[shell] session bus lost: the tray icon and the media controls are gone"]);

  // No tray icon is left to quit from, so closing the main window ends the program.
  await session.windows.close(main);
  assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
});
