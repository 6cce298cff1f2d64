"use strict";
// The control endpoint's host switches: down, reset, slow, error status, malformed JSON.
const { test, before, after, afterEach } = require("node:test");
const assert = require("node:assert/strict");
const https = require("node:https");
const { startServer, sleep } = require("../testing");

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
afterEach(() => server.control("POST", "/reset"));

// A JSON answer of each host.
const PROBES = {
  radio: "/api/nowplaying?t=1",
  music: "/api/v1/song/8b1042a9c57379bb62523b3c6321753c",
  web: "/downloads/desktop/latest.json",
};
const probeUrl = (host, scheme = "https") =>
  `${scheme === "https" ? server.urls[host] : `http://127.0.0.1:${server.ports[host].http}`}${PROBES[host]}`;

const failure = (url) => server.get(url).then(() => null, (e) => e.code);
const setHost = (host, change) => server.control("POST", "/host", { host, ...change });

test("each host's switches, on both of its ports", async () => {
  const cases = [
    { change: { mode: "down" }, expect: async (url) => assert.equal(await failure(url), "ECONNREFUSED") },
    { change: { mode: "reset" }, expect: async (url) => assert.equal(await failure(url), "ECONNRESET") },
    {
      change: { mode: "error", status: 503 },
      expect: async (url) => {
        const answer = await server.get(url);
        assert.equal(answer.status, 503);
        assert.equal(answer.json().code, 503);
      },
    },
    {
      change: { mode: "malformed" },
      expect: async (url) => {
        const answer = await server.get(url);
        assert.equal(answer.status, 200);
        assert.match(answer.headers["content-type"], /^application\/json/);
        assert.throws(() => answer.json(), SyntaxError);
      },
    },
    {
      change: { delay: 700 },
      expect: async (url) => {
        const started = Date.now();
        const answer = await server.get(url);
        assert.ok(Date.now() - started >= 690, "held back");
        assert.equal(answer.status, 200);
        answer.json();
      },
    },
    { change: { mode: "up" }, expect: async (url) => assert.equal((await server.get(url)).status, 200) },
  ];
  for (const host of Object.keys(PROBES)) {
    for (const c of cases) {
      const answer = await setHost(host, c.change);
      assert.equal(answer.status, 200, JSON.stringify(answer.body));
      for (const scheme of ["https", "http"]) await c.expect(probeUrl(host, scheme));
      // The other hosts are not affected.
      for (const other of Object.keys(PROBES).filter((h) => h !== host)) {
        assert.equal((await server.get(probeUrl(other))).status, 200, `${other} while ${host} is ${JSON.stringify(c.change)}`);
      }
      await server.control("POST", "/reset");
    }
  }
});

test("faults can be limited to paths that begin with a prefix", async () => {
  await setHost("radio", { mode: "error", match: "/api/nowplaying" });
  assert.equal((await server.get(`${server.urls.radio}/api/nowplaying`)).status, 500);
  assert.equal((await server.get(`${server.urls.radio}/api/stations`)).status, 200);
  const stream = await server.collect(`${server.urls.radio}/listen/zentrova_radio/radio.mp3`, 300);
  assert.equal(stream.status, 200);
});

test("taking the radio host down drops its open streams; reset brings it back", async () => {
  const ended = new Promise((resolve) => {
    https.get(`${server.urls.radio}/listen/zentrova_80s/radio.mp3`, { ca: server.ca, agent: false }, (res) => {
      res.on("close", () => resolve(true));
      res.resume();
    }).on("error", () => resolve(true));
  });
  await sleep(300);
  await setHost("radio", { mode: "down" });
  assert.equal(await ended, true);
  await server.control("POST", "/reset");
  assert.equal((await server.get(`${server.urls.radio}/api/stations`)).status, 200);
});

test("faults are written to the request log", async () => {
  await setHost("music", { mode: "reset" });
  await failure(probeUrl("music"));
  await setHost("music", { mode: "error", delay: 50 });
  await server.get(probeUrl("music"));
  const entries = server.logEntries().filter((e) => e.host === "music");
  assert.ok(entries.some((e) => e.fault === "reset" && e.port === server.ports.music.https));
  assert.ok(entries.some((e) => e.fault === "error" && e.delayed === 50 && e.status === 500 && e.path.startsWith("/api/v1/song/")));
});

test("bad switches are refused with a reason", async () => {
  for (const body of [
    { host: "moon", mode: "down" },
    { host: "radio", mode: "sideways" },
    { host: "radio", delay: -5 },
    { host: "radio", status: 200 },
  ]) {
    const answer = await server.control("POST", "/host", body);
    assert.equal(answer.status, 400, JSON.stringify(body));
    assert.equal(typeof answer.body.error, "string");
  }
  assert.equal((await server.get(probeUrl("radio"))).status, 200);
});
