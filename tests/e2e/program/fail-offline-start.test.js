"use strict";
// The player started while the radio host and the music host are unreachable: the demo
// stations and the offline notice, recovery once the radio host is back, fallback pictures
// while the music host stays away, a stream that stalls, and a tampered update that is dropped.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { startSession } = require("../support");
const { startPlayer, prefsFile, artifactsDir, MPRIS_NAME } = require("./player");
const {
  dotState, waitForDot, watchPill, pillLit, fetchPicture, waitForCover, rmsNow, waitForSound, waitForSilence,
  taggedLines, SILENCE,
} = require("./fail-common");

const DEMO_IDS = ["2", "4", "5", "6"];
const DEMO_TITLES = ["Demo Mode (Main)", "80s Hits (Demo)", "Love Songs (Demo)", "Moxlo-Modus (Demo)"];
const artifacts = artifactsDir("fail-offline-start");
// How long the stand-in holds the stream back, and how soon after it flows again the sound
// must be back: the page opens a stream anew once it has been silent for 10 s.
const STALL_S = 15;
const RECOVERY_MS = 15000;

// Steps through the dial with the next-station media key while nothing plays and resolves
// with the stations it lands on, as stored in prefs.json.
async function stepThrough(p, count) {
  const visited = [];
  for (let i = 0; i < count; i++) {
    const before = (p.prefs() || {}).zr_station;
    await p.mpris.next();
    const prefs = await p.session.waitForConfig(prefsFile(), (v) => v.zr_station && v.zr_station !== before);
    visited.push(prefs.zr_station);
  }
  return visited;
}

test("started while the radio and music hosts are down, the player runs on demo data and recovers", async (t) => {
  const session = await startSession({ t });
  const radio = await session.startDevRadio();
  await radio.host("radio", "down");
  await radio.host("music", "down");
  await radio.update("tampered");
  const watcher = await session.startWatcher();
  const pill = watchPill(session);
  pill.catch(() => {}); // awaited by the first check
  // The radio host logs nothing while it is down, so the player is started without it.
  const p = await startPlayer(t, { session, watcher, devRadio: false });
  const { app, main, mpris } = p;
  const menu = async () => p.tray.menu();

  await t.test("the status pill lights up with the offline notice and goes out again", async () => {
    const shot = await pill;
    shot.writePng(path.join(artifacts, "offline-pill.png"));
  });

  await t.test("both connection dots in the header are red", async () => {
    const shot = await session.screenshot(path.join(artifacts, "offline-dots.png"), main);
    assert.equal(dotState(shot, "azura"), "red");
    assert.equal(dotState(shot, "music"), "red");
  });

  await t.test("the dial holds the four demo stations, not the server's list", async () => {
    const served = (await radio.getState()).stations.map((s) => String(s.id));
    const visited = await stepThrough(p, DEMO_IDS.length);
    assert.deepEqual([...visited].sort(), DEMO_IDS, `stepped through ${visited}`);
    assert.ok(served.some((id) => !DEMO_IDS.includes(id)), "the stand-in serves more stations than the demo list");
  });

  await t.test("Play shows the demo song in the media controls; its stream cannot play", async () => {
    await (await menu()).click("Play / Pause");
    const metadata = await mpris.waitForMetadata("naming a demo song", (m) => DEMO_TITLES.includes(m["xesam:title"]));
    assert.deepEqual(metadata["xesam:artist"], ["Zentrova"]);
    await mpris.waitForStatus("Paused", 20000);
    assert.ok(app.running);
  });

  await t.test("the tampered update is downloaded and dropped without a word", async () => {
    await app.waitForLine(/^\[update\] downloading 2\.12\.0$/, 30000, { stream: "stderr" });
    await radio.waitForRequest({ host: "web", path: /^\/downloads\/desktop\/.*\.exe$/, status: 200 }, 30000);
  });

  let playingStream;
  await t.test("once the radio host is back, showing the window again loads the real stations and one plays", async () => {
    await radio.host("radio", "up");
    const since = radio.mark();
    await session.windows.close(main);
    await session.windows.waitFor(main, "hidden", (info) => !info.viewable);
    await (await menu()).click("Fenster öffnen");
    await session.windows.waitFor(main, "shown", (info) => info.viewable);
    await radio.waitForRequest({ path: "/api/stations", since, status: 200 }, 20000);
    await waitForDot(session, main, "azura", "green");

    await (await menu()).click("Play / Pause");
    await mpris.waitForStatus("Playing", 20000);
    const metadata = await mpris.waitForMetadata("naming a song of the server", (m) => m["xesam:title"] && !DEMO_TITLES.includes(m["xesam:title"]), 20000);
    assert.ok(metadata["mpris:artUrl"], "the song has a cover address");
    playingStream = await radio.waitForRequest({ path: /^\/listen\//, since, status: 200 }, 20000);
    const served = (await radio.get(`${radio.urls.radio}/api/stations?hydrate=1`)).json();
    const addresses = served.map((s) => s.listen_url || (s.mounts[0] || {}).url || "").map((u) => u && new URL(u).pathname);
    assert.ok(addresses.includes(playingStream.path), `${playingStream.path} is one of the server's streams`);
    await waitForSound(session);
  });

  await t.test("with the music host still down the cover shows the radio host's picture of the song", async () => {
    const metadata = await mpris.metadata();
    const picture = await fetchPicture(radio, metadata["mpris:artUrl"], path.join(artifacts, "radio-art.png"));
    const { shot } = await waitForCover(session, main, picture);
    shot.writePng(path.join(artifacts, "music-down-cover.png"));
    assert.equal(dotState(shot, "music"), "red");
    assert.ok(app.running);
  });

  await t.test("a stalled stream falls silent while it counts as playing, and sounds again by itself once it flows", async () => {
    assert.ok(playingStream, "a station plays");
    const shortcode = playingStream.path.split("/")[2];
    const nov = (request) => new URLSearchParams(request.query).get("nov");
    const statusChanges = await session.bus.monitor(`org.mpris.MediaPlayer2.${MPRIS_NAME}`);
    const since = radio.mark();
    await radio.stall(shortcode, true);
    let waiting;
    try {
      const stalledAt = Date.now();
      await waitForSilence(session);
      // The rest of the stall, recorded: not a sound, while the page says it is buffering.
      const rest = STALL_S - (Date.now() - stalledAt) / 1000;
      assert.ok(rest >= 3, `silence came ${STALL_S - rest} s into the stall`);
      assert.ok((await rmsNow(session, rest)) < SILENCE, "a sound during the stall");
      waiting = pillLit(await session.screenshot(path.join(artifacts, "stalled.png"), main));
      assert.equal(await mpris.status(), "Playing");
    } finally {
      await radio.stall(shortcode, false);
    }
    await waitForSound(session, RECOVERY_MS);
    assert.equal(await mpris.status(), "Playing");
    assert.ok(waiting, "no status showed while it waited");
    const reopened = radio.requests({ path: playingStream.path, since }).filter((r) => nov(r) !== nov(playingStream));
    assert.ok(reopened.length > 0, "the stream was not asked for anew");
    assert.doesNotMatch(statusChanges.output(), /PlaybackStatus': <'(Paused|Stopped)'>/, "the media controls left playing");
    await statusChanges.stop();
    assert.ok(app.running);
  });

  await t.test("Pause and Play afterwards open the stream anew and it sounds", async () => {
    const since = radio.mark();
    await (await menu()).click("Play / Pause");
    await mpris.waitForStatus("Paused");
    await (await menu()).click("Play / Pause");
    const fresh = await radio.waitForRequest({ path: playingStream.path, since, status: 200 }, 20000);
    assert.notEqual(new URLSearchParams(fresh.query).get("nov"), new URLSearchParams(playingStream.query).get("nov"));
    await waitForSound(session);
    await mpris.waitForStatus("Playing");
  });

  await t.test("nothing follows the download of the tampered update", async () => {
    assert.deepEqual(taggedLines(app).filter((l) => l.startsWith("[update]")), ["[update] downloading 2.12.0"]);
    assert.ok(app.running);
  });
});

test("a radio host that lists its stations but fails now playing at start leaves the player on demo data", async (t) => {
  const session = await startSession({ t });
  const radio = await session.startDevRadio();
  // The page asks for both at once and the dot shows the last answer: the failure comes last.
  await radio.host("radio", "error", { status: 500, match: "/api/nowplaying", delay: 400 });
  const pill = watchPill(session);
  pill.catch(() => {}); // awaited below
  const p = await startPlayer(t, { session, radio });
  assert.ok(radio.requests({ path: "/api/stations", status: 200 }).length > 0, "the station list was served");
  (await pill).writePng(path.join(artifacts, "nowplaying-failed-pill.png"));
  const visited = await stepThrough(p, DEMO_IDS.length);
  assert.deepEqual([...visited].sort(), DEMO_IDS, `stepped through ${visited}`);
  assert.equal(dotState(await session.screenshot(undefined, p.main), "azura"), "red");
  assert.ok(p.app.running);
});
