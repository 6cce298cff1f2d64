"use strict";
// The equalizer as a user sets it in its sheet, heard in the recorded sound, and an AM channel
// of the dial, which plays its clips in the cover area: one program, driven with clicks. Through
// all of it the program's player is the only one a desktop finds on the bus.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { loudness, bandLevels, sleep, until } = require("../support");
const { STATIONS } = require("../../../tools/dev-radio/lib/catalog");
const { startPlayer, artifactsDir, prefsFile, assertOnlyPlayer, pressMediaButton } = require("./player");
const { Page, LAYOUT, changedShare, amQuotes, waitForLevel } = require("./play-page");

// The stand-in's loops last 400 MP3 frames; a recording of one loop holds every note once, so
// two recordings of the same station compare whatever part of the loop they start in.
const LOOP_SECONDS = (400 * 1152) / 44100;
// A station with the lowest tone, where the bass preset lifts the most: its drone, and a
// note of its own loop well above it.
const JAZZ = STATIONS.find((s) => s.shortcode === "zentrova_jazz");
const BANDS = {
  drone: [Math.round(JAZZ.sound.root * 0.92), Math.round(JAZZ.sound.root * 1.1)],
  upper: [455, 480],
};

test("the equalizer's bass preset and an AM channel", async (t) => {
  const p = await startPlayer(t);
  const { session, radio, tray, mpris } = p;
  const page = new Page(p, artifactsDir("play-equalizer-am"));
  const jazzStream = (since, where) => radio.waitForRequest({ host: "radio", path: /^\/listen\/zentrova_jazz\//, since, where }, 15000);

  let plain;
  await t.test("the desktop's next while nothing plays tunes the dial without playing", async () => {
    await assertOnlyPlayer(session, "before anything plays");
    const since = radio.mark();
    await pressMediaButton(session, "next");
    await session.waitForConfig(prefsFile(), (v) => v.zr_station === String(JAZZ.id));
    // The start jingle is over, and the new station is not started.
    await waitForLevel(session, { silent: true, timeoutMs: 20000 });
    assert.equal(await mpris.status(), "Stopped");
    assert.deepEqual(radio.requests({ path: /^\/listen\//, since }), []);
    await (await tray.menu()).click("Play / Pause");
    plain = await jazzStream(since);
    assert.equal(plain.origin, undefined, "a plain element asks without an origin");
    await mpris.waitForMetadata("of the jazz station", (m) => m["xesam:album"] === JAZZ.name);
    await waitForLevel(session);
    await assertOnlyPlayer(session, "while a station plays");
  });

  await t.test("the bass preset lifts the station's low tone in what is heard", async () => {
    await waitForLevel(session);
    await sleep(1000);
    const normal = await bandLevels(await session.audio.record(LOOP_SECONDS), BANDS);

    const state = await page.openEqualizer();
    assert.equal(state.index, 0, "Normal is marked at first");
    assert.ok(state.pills.length >= 5, `the first row holds the presets (${JSON.stringify(state.pills)})`);
    const since = radio.mark();
    await page.choosePreset(1);
    await page.shot("bass-marked");
    const routed = await jazzStream(since, (e) => e.origin !== undefined);
    assert.equal(routed.origin, "zentrova://app.localhost", "the routed element asks across origins");
    assert.notEqual(new URLSearchParams(routed.query).get("nov"), new URLSearchParams(plain.query).get("nov"));
    const stored = await session.waitForConfig(prefsFile(), (v) => v.zr_eq !== undefined);
    assert.deepEqual(JSON.parse(stored.zr_eq), { gains: [6, 4, 0, 0, 1], preset: "Bass" });

    await waitForLevel(session);
    await sleep(1000);
    const bass = await bandLevels(await session.audio.record(LOOP_SECONDS), BANDS);
    const lift = bass.drone - normal.drone;
    const tilt = bass.drone - bass.upper - (normal.drone - normal.upper);
    assert.ok(lift > 2, `the drone rose by ${lift.toFixed(2)} dB (normal ${JSON.stringify(normal)}, bass ${JSON.stringify(bass)})`);
    assert.ok(tilt > 1.5, `against the upper note the drone rose by ${tilt.toFixed(2)} dB`);
    await assertOnlyPlayer(session, "while the equalizer plays");
    await page.closeSheet();
  });

  await t.test("an AM channel plays its clips in the cover area", async () => {
    await (await tray.menu()).click("Play / Pause");
    await mpris.waitForStatus("Paused");
    await waitForLevel(session, { silent: true });
    await assertOnlyPlayer(session, "while paused");
    await page.switchBand();
    await page.clickButton("playButton");
    const quotes = amQuotes("a1");
    const meta = await mpris.waitForMetadata("of a clip of the first AM channel", (m) => quotes.includes(m["xesam:title"]));
    assert.equal(await mpris.status(), "Playing");
    assert.equal(meta["xesam:album"], "Teil 1");
    await waitForLevel(session);
    const heard = await loudness(await session.audio.record(3));
    assert.ok(heard.rms > 0.02 && heard.peak > 0.2, `the clips are heard (${JSON.stringify(heard)})`);
    await assertOnlyPlayer(session, "while an AM clip plays");
    const missingPlugins = p.app.lines.filter((l) => /not found\. Please install it|unless gst-plugins-bad is installed/.test(l.text));
    assert.deepEqual(missingPlugins.map((l) => l.text), [], "the web engine finds the media plug-ins it asks for");

    // The picture moves while one clip plays: screenshots of the cover area differ (a new
    // clip would change the still there as well, so the clip must stay the same).
    const inner = { x: LAYOUT.cover.x + 10, y: LAYOUT.cover.y + 10, width: LAYOUT.cover.width - 20, height: LAYOUT.cover.height - 20 };
    const clip = async () => (await mpris.metadata())["xesam:title"];
    let base = { title: await clip(), shot: await page.shot("am-video") };
    const moved = await until("the cover area to change during one clip", async () => {
      const shot = await page.shot();
      const title = await clip();
      if (title !== base.title) {
        base = { title, shot };
        return null;
      }
      const share = changedShare(base.shot, shot, inner);
      return share > 0.001 ? share : null;
    }, { timeoutMs: 15000, intervalMs: 300 });
    assert.ok(moved > 0.001);

    // Each clip is a track of its own for the desktop's media widgets.
    const before = await mpris.metadata();
    const next = await mpris.waitForMetadata("of the next clip", (m) => m["xesam:title"] !== before["xesam:title"], 40000);
    assert.match(next["mpris:trackid"], /^(\/[A-Za-z0-9_]+)+$/);
    assert.notEqual(next["mpris:trackid"], before["mpris:trackid"]);
  });
});
