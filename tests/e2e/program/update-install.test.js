"use strict";
// A signed update found while a station plays: downloaded at once, installed only once the
// player pauses, and on Linux, where no Windows installer can start, the program goes on.
// The minutes of waiting while the station plays also serve the checks of broken answers from
// the radio host and the music host, which must keep the songs, the sound and the settings.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startSession, until } = require("../support");
const { startPlayer, prefsFile, artifactsDir } = require("./player");
const {
  dotState, waitForDot, fetchPicture, waitForCover, rmsNow, waitForSound, taggedLines, SOUND, LIKE_BUTTON,
} = require("./fail-common");

const artifacts = artifactsDir("update-install");
// The update task checks once at start; the manifest is held back this long so that its answer
// comes after the station has started.
const MANIFEST_DELAY_MS = 15000;
// The task looks at the playback state once a minute.
const SILENCE_POLL_MS = 60000;

test("an update found while a station plays waits for the pause; broken answers meanwhile change nothing", async (t) => {
  const session = await startSession({ t });
  const radio = await session.startDevRadio();
  await radio.slow("web", MANIFEST_DELAY_MS, { match: "/downloads/desktop/latest.json" });
  await radio.host("music", "malformed");
  const watcher = await session.startWatcher();
  const p = await startPlayer(t, { session, radio, watcher, prefs: { zr_station: "4" } });
  const { app, main, mpris } = p;
  const since = radio.mark();
  await mpris.play();
  await mpris.waitForStatus("Playing");
  const stream = await radio.waitForRequest({ path: /^\/listen\/zentrova_80s\//, since, status: 200 }, 20000);
  await waitForSound(session);

  let downloadedAt;
  await t.test("the update is downloaded as soon as it is found, while the station plays", async () => {
    const line = await app.waitForLine(/^\[update\] downloading 2\.12\.0$/, MANIFEST_DELAY_MS + 30000, { stream: "stderr" });
    downloadedAt = app.lines[line.line].time;
    assert.equal(await mpris.status(), "Playing");
    const manifest = await radio.waitForRequest({ host: "web", path: "/downloads/desktop/latest.json", status: 200 });
    assert.equal(manifest.delayed, MANIFEST_DELAY_MS);
    const offer = (await radio.getState()).update;
    const installer = await radio.waitForRequest({ host: "web", path: new RegExp(`^/downloads/desktop/.*${offer.version.replace(/\./g, "\\.")}.*\\.exe$`), status: 200 });
    assert.ok(installer.seq > manifest.seq, "the installer named by the manifest (with its signature) comes next");
    // The update facility's own client, named with its version, not the page's.
    const page = radio.requests({ host: "radio", path: /^\/api\// })[0];
    for (const request of [manifest, installer]) {
      assert.match(request.userAgent, /^\S+\/\d+(\.\d+)*$/);
      assert.notEqual(request.userAgent, page.userAgent);
    }
    // A newer offer while the task waits goes unnoticed: the version found first is installed.
    await radio.update("good", { version: "2.13.0" });
  });

  await t.test("with the music host answering malformed JSON the cover shows the radio host's picture", async () => {
    const metadata = await mpris.waitForMetadata("with a cover address", (m) => m["mpris:artUrl"]);
    const picture = await fetchPicture(radio, metadata["mpris:artUrl"], path.join(artifacts, "radio-art.png"));
    const { shot } = await waitForCover(session, main, picture);
    shot.writePng(path.join(artifacts, "music-malformed-cover.png"));
    assert.equal(dotState(shot, "music"), "red");
    await radio.host("music", "up");
  });

  const prefsBefore = fs.readFileSync(session.configPath(prefsFile()), "utf8");

  // While the radio host fails, the page cannot learn of a new song: what it shows stays the
  // song it showed, or the one it already knew to come next.
  async function songsKept(fault, failures) {
    const shown = (await mpris.metadata())["xesam:title"];
    const onAir = (await radio.getState()).stations.find((s) => s.id === 4).song;
    const known = [shown, onAir.slice(onAir.indexOf(" - ") + 3)];
    const from = radio.mark();
    await fault();
    await until(`${failures} failed polls`, () => radio.requests({ since: from }).filter(failures.where).length >= failures.count, { timeoutMs: 40000, intervalMs: 200 });
    const title = (await mpris.metadata())["xesam:title"];
    assert.ok(known.includes(title), `the title "${title}" is one of ${JSON.stringify(known)}`);
    assert.equal(await mpris.status(), "Playing");
    assert.ok((await rmsNow(session)) > SOUND, "the station still sounds");
  }

  await t.test("a radio host answering 500 for now playing keeps the songs and the sound; its dot turns red", async () => {
    await songsKept(() => radio.host("radio", "error", { status: 500, match: "/api/nowplaying" }),
      { count: 2, where: (e) => e.path === "/api/nowplaying" && e.status === 500 });
    await waitForDot(session, main, "azura", "red");
  });

  await t.test("a radio host answering malformed JSON for now playing keeps the songs and the sound", async () => {
    await songsKept(() => radio.host("radio", "malformed", { match: "/api/nowplaying" }),
      { count: 2, where: (e) => e.path === "/api/nowplaying" && e.fault === "malformed" });
  });

  await t.test("a radio host that refuses new connections leaves the open stream playing; its dot turns red, then green", async () => {
    await radio.host("radio", "up", { match: "" });
    await songsKept(() => radio.host("radio", "reset"), { count: 2, where: (e) => e.host === "radio" && e.fault === "reset" });
    await waitForDot(session, main, "azura", "red");
    const listening = radio.requests({ path: /^\/listen\//, since: stream.seq + 1 });
    assert.deepEqual(listening, [], "the stream was not opened again");
    const back = radio.mark();
    await radio.host("radio", "up");
    await radio.waitForRequest({ path: "/api/nowplaying", since: back, status: 200 }, 20000);
    await waitForDot(session, main, "azura", "green");
  });

  await t.test("no setting was lost", async () => {
    assert.equal(fs.readFileSync(session.configPath(prefsFile()), "utf8"), prefsBefore);
  });

  await t.test("a like that the music host refuses is taken back", async () => {
    await radio.host("music", "error", { status: 503, delay: 3000, match: "/api/v1/like" });
    const since = radio.mark();
    await session.windows.click(LIKE_BUTTON.x, LIKE_BUTTON.y, { window: main });
    const liked = await session.waitForConfig(prefsFile(), (v) => JSON.parse(v.zr_liked || "[]").length === 1);
    const request = await radio.waitForRequest({ path: "/api/v1/like", method: "POST", since, status: 503 }, 15000);
    assert.deepEqual(JSON.parse(liked.zr_liked), [`${request.body.station_id}:${request.body.song_id}`]);
    assert.equal(request.body.station_id, 4);
    assert.equal(request.body.device_id, liked.zr_device_id);
    await session.waitForConfig(prefsFile(), (v) => JSON.parse(v.zr_liked || "[]").length === 0);
    await radio.host("music", "up", { delay: 0, match: "" });
  });

  await t.test("nothing is installed while the station plays", async () => {
    assert.ok(downloadedAt, "the update was downloaded");
    // Past the task's first look at the playback state, with a margin.
    const playedOn = Math.max(0, SILENCE_POLL_MS + 15000 - (Date.now() - downloadedAt));
    await assert.rejects(app.waitForLine(/^\[update\] installing/, playedOn, { stream: "stderr" }), /no line matching/);
    assert.equal(await mpris.status(), "Playing");
    assert.deepEqual(taggedLines(app).filter((l) => l.startsWith("[update]")), ["[update] downloading 2.12.0"]);
  });

  let installLine;
  await t.test("after the pause the update is installed within a minute", async () => {
    const pausedAt = app.mark();
    await mpris.pause();
    await mpris.waitForStatus("Paused");
    installLine = await app.waitForLine(/^\[update\] installing 2\.12\.0$/, SILENCE_POLL_MS + 15000, { stream: "stderr", after: pausedAt });
  });

  await t.test("the install fails on Linux and the program goes on without another word", async () => {
    assert.ok(installLine, "the install was started");
    await mpris.play();
    await mpris.waitForStatus("Playing");
    await waitForSound(session);
    assert.ok(app.running);
    assert.deepEqual(taggedLines(app, installLine.line + 1), []);
    assert.deepEqual(taggedLines(app).filter((l) => l.startsWith("[update]")), ["[update] downloading 2.12.0", "[update] installing 2.12.0"]);
    assert.equal(radio.requests({ host: "web", path: "/downloads/desktop/latest.json" }).length, 1, "one check in all");
  });
});
