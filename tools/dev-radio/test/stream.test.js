"use strict";
// The live MP3 streams, checked by decoding them with ffmpeg.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const https = require("node:https");
const { startServer, decodeMp3, probeMp3, tonePower, sleep, waitFor } = require("../testing");
const { STATIONS } = require("../lib/catalog");

const BURST_S = 1;
let server;
before(async () => {
  server = await startServer(["--burst-ms", String(BURST_S * 1000)]);
});
after(() => server.stop());

const streamUrl = (shortcode) => `${server.urls.radio}/listen/${shortcode}/radio.mp3`;

// Opens a stream and keeps what arrives until close() is called.
function listen(url) {
  const got = { bytes: [], length: 0, headers: null, firstAt: null };
  const req = https.get(url, { ca: server.ca, agent: false }, (res) => {
    got.headers = res.headers;
    res.on("data", (d) => {
      got.firstAt ??= Date.now();
      got.bytes.push(d);
      got.length += d.length;
    });
  });
  req.on("error", () => {});
  got.close = () => {
    req.destroy();
    return Buffer.concat(got.bytes);
  };
  return got;
}

const listenerCount = async (shortcode) =>
  (await server.control("GET", "/state")).body.stations.find((s) => s.shortcode === shortcode).listeners;

test("every station streams MP3 at its bit rate, in real time, audibly, with a sound of its own", async () => {
  const WALL_S = 2.5;
  const captures = await Promise.all(STATIONS.map((s) => server.collect(streamUrl(s.shortcode), WALL_S * 1000)));
  const decoded = [];
  STATIONS.forEach((station, i) => {
    const { bytes, headers } = captures[i];
    assert.equal(headers["access-control-allow-origin"], "*", "cross-origin reads allowed");
    const probe = probeMp3(bytes);
    assert.equal(probe.codec_name, "mp3");
    assert.equal(Number(probe.sample_rate), 44100);
    assert.equal(Number(probe.bit_rate), station.bitrate * 1000, station.shortcode);
    const audio = decodeMp3(bytes);
    assert.doesNotMatch(audio.log, /error|invalid/i, station.shortcode);
    assert.ok(Math.abs(audio.seconds - (bytes.length * 8) / (station.bitrate * 1000)) < 0.1, "constant bit rate");
    // A burst from before the live edge, then paced: not a file pushed out at full speed.
    assert.ok(audio.seconds > WALL_S + BURST_S - 0.8 && audio.seconds < WALL_S + BURST_S + 1, `${station.shortcode}: ${audio.seconds} s`);
    assert.ok(audio.meanVolume > -30, `${station.shortcode} mean volume ${audio.meanVolume} dB`);
    decoded.push(audio);
  });
  STATIONS.forEach((station, i) => {
    const powers = STATIONS.map((s) => tonePower(decoded[i].samples, decoded[i].sampleRate, s.sound.root));
    assert.equal(powers.indexOf(Math.max(...powers)), i, `${station.shortcode}: its own root tone is the strongest`);
  });
});

test("a later listener starts at the same position as an earlier one", async () => {
  const rate = 128000 / 8;
  const first = listen(streamUrl("zentrova_radio"));
  await sleep(1500);
  const second = listen(streamUrl("zentrova_radio"));
  await sleep(1500);
  const a = first.close();
  const b = second.close();
  const offset = a.indexOf(b.subarray(0, 4000));
  assert.ok(offset > 0, "the second listener's first bytes are in the first listener's stream");
  // Both got the same burst, so the second is as far ahead in the stream as it joined later.
  const joinedLater = (second.firstAt - first.firstAt) / 1000;
  assert.ok(Math.abs(offset / rate - joinedLater) < 0.25, `offset ${offset / rate} s, joined ${joinedLater} s later`);
});

test("listeners that vanish mid-stream are dropped, and the stream goes on", async () => {
  const shortcode = "zentrova_jazz";
  const listeners = Array.from({ length: 4 }, () => listen(streamUrl(shortcode)));
  await waitFor("four listeners", async () => (await listenerCount(shortcode)) === 4);
  const entry = (await server.getJson(`${server.urls.radio}/api/nowplaying/${shortcode}`));
  assert.equal(entry.listeners.current, 4);
  assert.equal(entry.station.mounts[0].listeners.current, 4);
  for (const l of listeners) l.close();
  await waitFor("no listeners", async () => (await listenerCount(shortcode)) === 0);
  const again = await server.collect(streamUrl(shortcode), 500);
  assert.ok(again.bytes.length > 8000);
});

test("a stalled stream sends nothing until released, then goes on at the live edge", async () => {
  const shortcode = "zentrova_samtklang";
  const before = listen(streamUrl(shortcode));
  await waitFor("the stream", () => before.length > 0);
  assert.equal((await server.control("POST", "/station", { station: shortcode, stall: true })).body.stalled, true);
  await sleep(300);
  const stalledAt = before.length;
  const late = listen(streamUrl(shortcode));
  await sleep(1000);
  assert.equal(before.length, stalledAt, "nothing while stalled");
  assert.equal(late.length, 0, "a new listener gets nothing either");
  assert.equal(late.headers?.["content-type"], "audio/mpeg", "but is answered");
  await server.control("POST", "/station", { station: shortcode, stall: false });
  await sleep(1000);
  const resumed = before.length - stalledAt;
  // About one second of audio (16000 bytes), not the stalled second as well.
  assert.ok(resumed > 10000 && resumed < 24000, `${resumed} bytes after release`);
  assert.ok(late.length > 10000);
  before.close();
  late.close();
});
