"use strict";
// The stand-in servers run inside a session: their request log reads back filtered, and the
// control calls change what the hosts answer.
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { before, after, test } = require("node:test");
const { startSession } = require("..");
const { testState } = require("../../../../tools/dev-radio/testing");

let session;
let radio;
before(async () => {
  session = await startSession({ display: false, dbus: false, audio: false });
  radio = await session.startDevRadio({ state: testState(), ports: "random" });
});
after(() => session.stop());

const nowPlaying = () => radio.get(`${radio.urls.radio}/api/nowplaying?t=1`);

test("it runs in the session on free ports, with its log in the session's folder", async () => {
  assert.ok(radio.logFile.startsWith(session.dirs.root));
  assert.ok(radio.program.running);
  assert.ok(session.leftovers().includes(radio.program.pid));
  for (const host of ["radio", "music", "web"]) assert.ok(radio.ports[host].https > 0 && radio.ports[host].https !== 27810);
  assert.equal((await nowPlaying()).status, 200);
});

test("the request log reads back, filtered by path, method, host, status and seq", async () => {
  const mark = radio.mark();
  await nowPlaying();
  await radio.get(`${radio.urls.music}/api/v1/like`, { method: "POST", body: JSON.stringify({ song_id: "x" }), headers: { "Content-Type": "application/json" } });
  await radio.get(`${radio.urls.web}/no-such-page`);
  const fresh = await radio.waitForRequest({ since: mark, path: "/no-such-page" });
  assert.equal(fresh.host, "web");
  assert.equal(fresh.status, 404);
  const since = radio.requests({ since: mark });
  assert.deepEqual(since.map((e) => [e.host, e.method, e.path]), [
    ["radio", "GET", "/api/nowplaying"], ["music", "POST", "/api/v1/like"], ["web", "GET", "/no-such-page"],
  ]);
  assert.deepEqual(radio.requests({ since: mark, method: "POST" }).map((e) => e.body), [{ song_id: "x" }]);
  assert.equal(radio.requests({ since: mark, path: /^\/api\//, host: "radio" }).length, 1);
  assert.equal(radio.requests({ since: mark, status: 404 }).length, 1);
  assert.equal(radio.requests({ since: mark, where: (e) => e.query === "t=1" }).length, 1);
  await assert.rejects(radio.waitForRequest({ path: "/never" }, 300), /timed out after 300 ms waiting for a request \{"path":"\/never"\}/);
});

test("host switches: down, error on a prefix, slow, and reset", async () => {
  await radio.host("radio", "down");
  await assert.rejects(nowPlaying(), /ECONNREFUSED/);
  await radio.host("radio", "error", { status: 503, match: "/api/nowplaying" });
  assert.equal((await nowPlaying()).status, 503);
  assert.equal((await radio.get(`${radio.urls.radio}/api/stations`)).status, 200);
  await radio.reset();
  await radio.slow("music", 400);
  const started = Date.now();
  assert.equal((await radio.get(`${radio.urls.music}/media/cover/x.png`)).status >= 200, true);
  assert.ok(Date.now() - started >= 390, "the music host held its answer back");
  const state = await radio.reset();
  assert.deepEqual(Object.keys(state.hosts).sort(), ["music", "radio", "web"]);
  await assert.rejects(radio.host("nowhere", "down"), /dev-radio POST \/host: 400/);
});

test("stations: advance a song, stall and take a station offline", async () => {
  const before = (await radio.getState()).stations.find((s) => s.shortcode === "zentrova_80s");
  const advanced = await radio.advance("zentrova_80s");
  assert.notEqual(advanced.song, before.song);
  assert.equal((await radio.stall("zentrova_80s")).stalled, true);
  assert.equal((await radio.offline("zentrova_jazz")).offline, true);
  const state = await radio.reset();
  assert.ok(state.stations.every((s) => !s.stalled && !s.offline));
});

test("a broken update can be published and read from the web host", async () => {
  const offer = await radio.update("tampered");
  assert.equal(offer.variant, "tampered");
  assert.equal((await radio.getState()).update.variant, "tampered");
  await radio.update("missing");
  assert.equal((await radio.get(`${radio.urls.web}/downloads/desktop/latest.json`)).status, 404);
  await radio.reset();
  assert.equal((await radio.get(`${radio.urls.web}/downloads/desktop/latest.json`)).status, 200);
});

test("a fresh state folder is prepared in the session, and stop ends the server", async () => {
  const extra = await session.startDevRadio({ fresh: true, ports: "random" });
  assert.ok(extra.state.startsWith(session.dirs.root));
  assert.ok(fs.existsSync(path.join(extra.state, "tls", "ca.pem")));
  assert.notDeepEqual(extra.ca, radio.ca, "its own certificate authority");
  const url = `http://127.0.0.1:${extra.ports.control}/state`;
  assert.equal((await extra.getState()).update.variant, "good");
  await extra.stop();
  assert.equal(extra.program.running, false);
  await assert.rejects(radio.get(url), /ECONNREFUSED/);
});
