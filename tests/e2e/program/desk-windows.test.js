"use strict";
// The main window lives in the tray: closing or minimising it hides it while the station plays
// on, and the tray item "Fenster öffnen" or a second start of the program brings it back.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { loudness, sleep, until } = require("../support");
const { startPlayer, artifactsDir, PROGRAM } = require("./player");
const { findMini, waitShown, waitHidden, ownLines } = require("./desk");

test("the main window hides to the tray and comes back", async (t) => {
  const player = await startPlayer(t);
  const { session, tray, main, app, mpris, watcher, radio } = player;
  const shots = artifactsDir("desk-windows");
  const menu = await tray.menu();

  // Hidden as the program hides it: unmapped and gone from the window manager's list (the
  // taskbar), not merely iconified.
  const waitGone = async (what) => {
    await until(`the main window to leave the taskbar (${what})`, async () => !(await session.windows.list()).includes(main), { timeoutMs: 10000, intervalMs: 50 });
    assert.equal(await session.windows.isViewable(main), false);
  };
  // Restored, shown and focused.
  const waitBack = (what) =>
    session.windows.waitFor(main, `back: ${what}`, async (info, state) =>
      info.viewable && state.wmState === "Normal" && !state.net.includes("_NET_WM_STATE_HIDDEN") &&
      (await session.windows.list()).includes(main) && (await session.windows.active()) === main);
  // The station plays on: the media controls say so and the sound is there.
  const stillPlaying = async (what) => {
    assert.ok(app.running, `the program ended (${what})`);
    assert.equal(await mpris.status(), "Playing", what);
    const level = await loudness(await session.audio.record(2));
    assert.ok(level.rms > 0.01, `silent while hidden (${what}): rms ${level.rms}`);
  };
  // A second start in the same session: it hands over, ends with 0 and shows nothing itself.
  const secondStart = async (args) => {
    const registrations = watcher.registrations.length;
    const second = session.spawn(PROGRAM, args, { name: "second start" });
    assert.deepEqual(await second.waitForExit(15000), { code: 0, signal: null });
    assert.deepEqual(await session.windows.search({ pid: second.pid }), [], "the second start made a window");
    assert.equal(watcher.registrations.length, registrations, "the second start registered a tray item");
    assert.ok(app.running, "the first instance ended");
    return second;
  };

  await t.test("it opens at 430 × 900, focused, and cannot be made smaller than 360 × 640", async () => {
    const info = await session.windows.info(main);
    assert.deepEqual([info.width, info.height], [430, 900]);
    assert.equal(await session.windows.active(), main);
    await session.check("xdotool", ["windowsize", String(main), "200", "300"]);
    await session.windows.waitFor(main, "at its smallest", (i) => i.width === 360 && i.height === 640);
    await session.check("xdotool", ["windowsize", String(main), "430", "900"]);
    await session.windows.waitFor(main, "back at its size", (i) => i.width === 430 && i.height === 900);
  });

  await t.test("closing it through the window manager while a station connects hides it, and the station plays on", async () => {
    // The stream answers late: the window is gone before anything sounds.
    await radio.slow("radio", 2000, { match: "/listen/" });
    const since = radio.mark();
    await menu.click("Play / Pause");
    await mpris.waitForStatus("Playing", 20000);
    await session.windows.close(main);
    await waitGone("closed");
    await radio.waitForRequest({ path: /^\/listen\//, since }, 15000);
    await radio.slow("radio", 0, { match: "" });
    await stillPlaying("closed");
    await session.screenshot(path.join(shots, "closed.png"));
  });

  await t.test("the tray item \"Fenster öffnen\" brings it back without a word on standard error", async () => {
    const after = app.mark();
    await menu.click("Fenster öffnen");
    await waitBack("after closing");
    assert.deepEqual(ownLines(app, after), []);
  });

  await t.test("minimising it hides it as well, and the tray brings it back restored", async () => {
    await session.check("xdotool", ["windowminimize", String(main)]);
    await waitGone("minimised");
    await stillPlaying("minimised");
    const after = app.mark();
    await menu.click("Fenster öffnen");
    await waitBack("after minimising");
    await session.screenshot(path.join(shots, "restored.png"));
    assert.deepEqual(ownLines(app, after), []);
  });

  await t.test("while it is hidden the tray menu changes the station, pauses and plays", async () => {
    await session.windows.close(main);
    await waitGone("closed for the menu");
    const album = (m) => m["xesam:album"];
    const before = await mpris.metadata();
    const first = album(before);
    await menu.click("Nächster Sender");
    const next = await mpris.waitForMetadata("of the next station", (m) => album(m) && album(m) !== first);
    assert.notEqual(next["mpris:trackid"], before["mpris:trackid"], "the next station's song has the same track id");
    await stillPlaying("next station");
    await menu.click("Vorheriger Sender");
    await mpris.waitForMetadata("of the first station again", (m) => album(m) === first);
    await menu.click("Play / Pause");
    await mpris.waitForStatus("Paused");
    await until("silence", async () => (await loudness(await session.audio.record(1))).rms < 0.001, { timeoutMs: 10000 });
    await menu.click("Play / Pause");
    await mpris.waitForStatus("Playing");
    await stillPlaying("played again");
    assert.equal(await session.windows.isViewable(main), false, "the menu showed the window");
  });

  await t.test("a second start brings the hidden window back and ends at once", async () => {
    await secondStart([]);
    await waitBack("after a second start");
    await stillPlaying("after a second start");
  });

  await t.test("a second start with any arguments does the same, and hides the mini player", async () => {
    await sleep(400); // clear of the mini window's re-open guard
    await tray.activate(1200, 1010);
    const mini = await findMini(session, app, main);
    await waitShown(session, mini);
    await session.check("xdotool", ["windowminimize", String(main)]);
    await waitGone("minimised before the second start");
    await secondStart(["--help", "--quit", "zentrova://open", "two words", "-"]);
    await waitBack("after a second start with arguments");
    await waitHidden(session, mini);
    assert.equal(await mpris.status(), "Playing");
  });

  await t.test("a second start hands over whatever GLib's own options its arguments name", async () => {
    const table = [
      ["--gapplication-service"],
      ["--gapplication-replace"],
      ["--gapplication-app-id=org.example.Other"],
      ["--help"],
      ["--foo", "bar"],
      ["--"],
      ["--", "--gapplication-service"],
    ];
    for (const args of table) {
      await session.windows.close(main);
      await waitGone(`closed before ${args.join(" ")}`);
      await secondStart(args);
      await waitBack(`after a second start with ${args.join(" ")}`);
    }
    assert.equal(await mpris.status(), "Playing");
  });
});
