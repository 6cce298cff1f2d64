"use strict";
// What the page keeps: a station tuned with a media key, an equalizer preset and a liked song
// are in prefs.json, reach the music host, and come back after quitting through the tray and
// starting again; a like that the music host refuses is taken back.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { sleep, until } = require("../support");
const { STATIONS } = require("../../../tools/dev-radio/lib/catalog");
const { startPlayer, artifactsDir, prefsFile } = require("./player");
const { Page, onAir, tooltipFor, waitForTooltip } = require("./play-page");

const JAZZ = STATIONS.find((s) => s.shortcode === "zentrova_jazz");
// Its longest song, so that it is still on air after the restart.
const LONG_SONG = JAZZ.songs.reduce((a, b) => (b.length > a.length ? b : a));
const BASS = { gains: [6, 4, 0, 0, 1], preset: "Bass" };

test("settings and likes survive a restart", async (t) => {
  let p = await startPlayer(t);
  const { session, radio, watcher } = p;
  const artifacts = artifactsDir("play-restart");
  let page = new Page(p, artifacts);
  const stream = (since, where) => radio.waitForRequest({ host: "radio", path: /^\/listen\/zentrova_jazz\//, since, where }, 15000);
  const liked = () => JSON.parse(p.prefs().zr_liked || "[]");
  let song;

  await t.test("a station, a preset and a like are kept in prefs.json and sent to the music host", async () => {
    const since = radio.mark();
    await p.mpris.next();
    await session.waitForConfig(prefsFile(), (v) => v.zr_station === String(JAZZ.id));
    await page.openEqualizer();
    await page.choosePreset(1);
    const stored = await session.waitForConfig(prefsFile(), (v) => v.zr_eq !== undefined);
    assert.deepEqual(JSON.parse(stored.zr_eq), BASS);
    await page.closeSheet();
    assert.deepEqual(radio.requests({ path: /^\/listen\//, since }), [], "nothing played yet");

    await (await p.tray.menu()).click("Play / Pause");
    await stream(since);
    await p.mpris.waitForStatus("Playing");
    // The station's longest song from its start.
    for (let i = 0; i <= JAZZ.songs.length && (await onAir(radio, JAZZ.id)).title !== LONG_SONG.title; i++) await radio.advance(JAZZ.id);
    song = await onAir(radio, JAZZ.id);
    assert.equal(song.title, LONG_SONG.title);
    await waitForTooltip(p.tray, (title) => title === tooltipFor(song), 20000);

    const likes = radio.mark();
    await page.clickButton("likeButton");
    await page.waitForLike(true);
    await page.shot("liked");
    const prefs = await session.waitForConfig(prefsFile(), (v) => v.zr_liked !== undefined);
    assert.deepEqual(JSON.parse(prefs.zr_liked), [`${JAZZ.id}:${song.id}`]);
    assert.match(prefs.zr_device_id, /^[0-9a-f-]{36}$|^d-/);
    assert.equal(prefs.zr_station, String(JAZZ.id));
    const like = await radio.waitForRequest({ host: "music", path: "/api/v1/like", since: likes });
    assert.equal(like.method, "POST");
    assert.equal(like.status, 200);
    assert.deepEqual(like.body, { song_id: song.id, station_id: JAZZ.id, device_id: prefs.zr_device_id });
  });

  await t.test("after quitting through the tray and starting again, the page is as it was left", async () => {
    const before = p.prefs();
    await (await p.tray.menu()).click("ZENTROVA Radio beenden");
    assert.deepEqual(await p.app.waitForExit(15000), { code: 0, signal: null });
    await until("the tray item gone", () => watcher.current.length === 0, { timeoutMs: 10000 });
    assert.deepEqual(p.prefs(), before, "quitting leaves prefs.json as it was");

    const since = radio.mark();
    p = await startPlayer(t, { session, radio, watcher });
    const shots = page.shots;
    page = new Page(p, artifacts);
    page.shots = shots;
    await (await p.tray.menu()).click("Play / Pause");
    // The dial is on the kept station, and the kept preset routes its first start.
    const first = await stream(since);
    assert.equal(first.origin, "zentrova://app.localhost", "the first start goes through the equalizer");
    await p.mpris.waitForMetadata("of the kept station", (m) => m["xesam:album"] === JAZZ.name);
    assert.equal((await onAir(radio, JAZZ.id)).id, song.id, "the liked song is still on air");
    await page.waitForLike(true);
    await page.shot("liked-after-restart");
    const state = await page.openEqualizer();
    await page.shot("preset-after-restart");
    assert.equal(state.index, 1, "the second preset, Bass, is marked");
    await page.closeSheet();
  });

  await t.test("a like that the music host refuses is taken back", async (st) => {
    const before = liked();
    assert.deepEqual(before, [`${JAZZ.id}:${song.id}`]);
    await radio.host("music", "error", { status: 500, match: "/api/v1/like" });
    st.after(() => radio.host("music", "up"));
    const since = radio.mark();
    await page.clickButton("likeButton");
    const refused = await radio.waitForRequest({ host: "music", path: "/api/v1/like", since });
    assert.equal(refused.method, "DELETE");
    assert.equal(refused.status, 500);
    await until("zr_liked back to its list", () => JSON.stringify(liked()) === JSON.stringify(before), { timeoutMs: 10000 });
    await page.waitForLike(true);
    await sleep(500);
    assert.deepEqual(liked(), before, "the list stays as it was");
  });
});
