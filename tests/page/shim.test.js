"use strict";
// The desktop shim in a window of its own, with a fake shell that records invokes and emits.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { JSDOM } = require("jsdom");

const WEB_HOST = "web.example";
const FALLBACK = `https://${WEB_HOST}/apple-icon.png`;
const LOCAL_PAGE = "zentrova://app.localhost/index.html";
// As the build configures it.
const SOURCE = fs.readFileSync(path.join(__dirname, "..", "..", "desktop", "shim.js"), "utf8")
  .replaceAll("@ZR_WEB_HOST@", WEB_HOST);

// A plain copy of what crossed the bridge, as the shell serialises it.
const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

// Records every call in one log, in order; answers invokes from `answers` (a value, or a
// function of the arguments returning a promise).
function installShell(window, answers) {
  const log = [];
  const listeners = new Map();
  window.__SHELL__ = {
    core: {
      invoke(command, args) {
        log.push({ invoke: command, args: plain(args) });
        const answer = answers[command];
        return typeof answer === "function" ? answer(args) : Promise.resolve(answer ?? null);
      },
    },
    event: {
      emit(event, payload) {
        log.push({ emit: event, payload: plain(payload) });
        return Promise.resolve();
      },
      listen(event, callback) {
        log.push({ listen: event });
        listeners.set(event, callback);
        return Promise.resolve(() => listeners.delete(event));
      },
    },
  };
  const deliver = (event, payload) => {
    const callback = listeners.get(event);
    if (callback) callback({ event, payload });
  };
  const take = (key) => log.filter((entry) => key in entry);
  return { log, deliver, invokes: () => take("invoke"), emits: () => take("emit"),
    listens: () => take("listen") };
}

// Runs the shim first and installs the shell after it, as the page may see them.
function loadShim({ url = LOCAL_PAGE, answers = {} } = {}) {
  const dom = new JSDOM("<!doctype html><html><body></body></html>", { url, runScripts: "outside-only" });
  const { window } = dom;
  const before = new Set(Object.getOwnPropertyNames(window));
  window.eval(SOURCE);
  const created = Object.getOwnPropertyNames(window).filter((name) => !before.has(name));
  const shell = installShell(window, answers);
  const plugins = window.Capacitor.Plugins;
  return { window, created, shell, http: plugins.CapacitorHttp, prefs: plugins.Preferences,
    media: plugins.MediaSession };
}

test("the only global is Capacitor, a desktop platform with three plug-ins", () => {
  const page = loadShim();
  assert.deepEqual(page.created, ["Capacitor"]);
  const { Capacitor } = page.window;
  assert.equal(Capacitor.isNativePlatform(), true);
  assert.equal(Capacitor.getPlatform(), "desktop");
  assert.deepEqual(Object.keys(Capacitor.Plugins), ["CapacitorHttp", "Preferences", "MediaSession"]);
  assert.deepEqual(page.shell.log, [], "nothing crosses the bridge before the page asks");
});

test("CapacitorHttp.request hands the options over unchanged and passes the answer on", async () => {
  const response = { status: 404, headers: { "content-type": "text/plain" }, data: "no", url: "https://h/x" };
  const page = loadShim({ answers: { http_request: response } });
  const opts = { url: "https://h/x", method: "post", headers: { A: "1" }, data: { k: [1] }, responseType: "blob" };
  assert.deepEqual(plain(await page.http.request(opts)), response);
  assert.deepEqual(page.shell.invokes(), [{ invoke: "http_request", args: { req: opts } }]);
});

test("CapacitorHttp.get sends GET whatever method the options carry", async () => {
  const page = loadShim();
  const opts = { url: "https://h/x", method: "POST", responseType: "blob" };
  await page.http.get(opts);
  assert.deepEqual(page.shell.invokes()[0].args, { req: { url: "https://h/x", method: "GET", responseType: "blob" } });
  assert.equal(opts.method, "POST", "the page's object stays as it was");
});

test("a failed request rejects with the native error text", async () => {
  const page = loadShim({ answers: { http_request: () => Promise.reject("error sending request for url (https://h/)") } });
  await assert.rejects(page.http.request({ url: "https://h/" }), (error) => error === "error sending request for url (https://h/)");
});

test("Preferences.get wraps the stored text or null in an object", async () => {
  const stored = { zr_station: "2" };
  const page = loadShim({ answers: { prefs_get: (args) => Promise.resolve(stored[args.key] ?? null) } });
  assert.deepEqual(plain(await page.prefs.get({ key: "zr_station" })), { value: "2" });
  assert.deepEqual(plain(await page.prefs.get({ key: "zr_never" })), { value: null });
  assert.deepEqual(page.shell.invokes()[1], { invoke: "prefs_get", args: { key: "zr_never" } });
});

test("Preferences.set stores the value converted to text and passes a rejection on", async () => {
  const page = loadShim({ answers: { prefs_set: (args) => (args.key === "locked" ? Promise.reject("Is a directory") : Promise.resolve(null)) } });
  assert.equal(await page.prefs.set({ key: "n", value: 5 }), null);
  await page.prefs.set({ key: "z", value: null });
  await page.prefs.set({ key: "o", value: { a: 1 } });
  assert.deepEqual(page.shell.invokes().map((entry) => entry.args.value), ["5", "null", "[object Object]"]);
  await assert.rejects(page.prefs.set({ key: "locked", value: "x" }), (error) => error === "Is a directory");
});

test("setMetadata pushes the mini state first, then reports the metadata with nulls for empty texts", async () => {
  const page = loadShim();
  const cover = "https://img.example/a.png";
  await page.media.setMetadata({ title: "", artist: "Band", album: "Rock FM", artwork: [{ src: cover, sizes: "512x512" }, { src: "https://other/b.png" }] });
  assert.deepEqual(page.shell.log, [
    { emit: "mini-state", payload: { station: "Rock FM", title: "", artist: "Band", cover, state: "none" } },
    { invoke: "media_set_metadata", args: { meta: { title: null, artist: "Band", album: "Rock FM", cover } } },
  ]);
});

test("setMetadata without texts gives empty texts to the mini page and nulls to the native side", async () => {
  const page = loadShim();
  await page.media.setMetadata({ title: null });
  assert.deepEqual(page.shell.log, [
    { emit: "mini-state", payload: { station: "", title: "", artist: "", cover: FALLBACK, state: "none" } },
    { invoke: "media_set_metadata", args: { meta: { title: null, artist: null, album: null, cover: FALLBACK } } },
  ]);
});

const COVERS = [
  ["no artwork", undefined, FALLBACK],
  ["empty artwork", [], FALLBACK],
  ["empty src", [{ src: "" }], FALLBACK],
  ["no src", [{ sizes: "1x1" }], FALLBACK],
  ["relative asset", [{ src: "assets/icon.webp" }], FALLBACK],
  ["localhost", [{ src: "https://localhost/x.png" }], FALLBACK],
  ["localhost in capitals", [{ src: "https://LocalHost:8080/x.png" }], FALLBACK],
  ["under .localhost", [{ src: "http://app.localhost/x.png" }], FALLBACK],
  ["only ending in localhost", [{ src: "https://mylocalhost/x.png" }], "https://mylocalhost/x.png"],
  ["normalised", [{ src: "HTTPS://Img.Example:443/a b.png" }], "https://img.example/a%20b.png"],
  ["plain http", [{ src: "http://img.example/a.png" }], "http://img.example/a.png"],
  ["blob", [{ src: "blob:zentrova://app.localhost/1234" }], FALLBACK],
  ["data", [{ src: "data:image/png;base64,AAAA" }], FALLBACK],
  ["file", [{ src: "file:///tmp/a.png" }], FALLBACK],
  ["unparsable", [{ src: "https://[broken/a.png" }], FALLBACK],
  // Two slashes take the page's scheme, which at the local origin is no web scheme.
  ["two slashes at the local origin", [{ src: "//img.example/a.png" }], FALLBACK],
];

for (const [name, artwork, expected] of COVERS) {
  test(`cover rule: ${name}`, async () => {
    const page = loadShim();
    await page.media.setMetadata({ title: "T", artist: "A", album: "S", artwork });
    assert.equal(page.shell.emits()[0].payload.cover, expected);
    assert.equal(page.shell.invokes()[0].args.meta.cover, expected);
  });
}

test("cover rule: two slashes on a web page take its scheme and are accepted", async () => {
  const page = loadShim({ url: "https://app.example/index.html" });
  await page.media.setMetadata({ artwork: [{ src: "//img.example/a.png" }] });
  assert.equal(page.shell.emits()[0].payload.cover, "https://img.example/a.png");
});

test("setPlaybackState keeps the state, pushes it and reports it", async () => {
  const page = loadShim();
  await page.media.setMetadata({ title: "T", artist: "A", album: "S" });
  await page.media.setPlaybackState({ playbackState: "playing" });
  await page.media.setPlaybackState({ playbackState: "none" });
  assert.deepEqual(page.shell.log.slice(2), [
    { emit: "mini-state", payload: { station: "S", title: "T", artist: "A", cover: FALLBACK, state: "playing" } },
    { invoke: "media_set_state", args: { state: "playing" } },
    { emit: "mini-state", payload: { station: "S", title: "T", artist: "A", cover: FALLBACK, state: "none" } },
    { invoke: "media_set_state", args: { state: "none" } },
  ]);
});

test("a failing native command still leaves the mini page informed", async () => {
  const page = loadShim({ answers: { media_set_state: () => Promise.reject("MPRIS: Failed") } });
  await assert.rejects(page.media.setPlaybackState({ playbackState: "paused" }), (error) => error === "MPRIS: Failed");
  assert.equal(page.shell.emits()[0].payload.state, "paused");
});

// Registers recording handlers for the page's five actions.
function registerAll(page) {
  const called = [];
  for (const action of ["play", "pause", "stop", "nexttrack", "previoustrack"]) {
    page.media.setActionHandler({ action }, (...args) => called.push([action, args.length]));
  }
  return called;
}

test("the listeners are installed by the first setActionHandler only", async () => {
  const page = loadShim();
  page.shell.deliver("media-action", "play");
  assert.deepEqual(page.shell.listens(), []);
  const answer = page.media.setActionHandler({ action: "play" }, () => {});
  assert.equal(await answer, undefined);
  page.media.setActionHandler({ action: "pause" }, () => {});
  assert.deepEqual(page.shell.listens(), [{ listen: "media-action" }, { listen: "mini-ready" }]);
});

test("media actions reach the page's handlers", async () => {
  const table = [
    ["play", "none", "play"],
    ["pause", "none", "pause"],
    ["stop", "playing", "stop"],
    ["next", "none", "nexttrack"],
    ["previous", "playing", "previoustrack"],
    ["toggle", "playing", "pause"],
    ["toggle", "paused", "play"],
    ["toggle", "none", "play"],
  ];
  for (const [payload, state, handler] of table) {
    const page = loadShim();
    const called = registerAll(page);
    if (state !== "none") await page.media.setPlaybackState({ playbackState: state });
    page.shell.deliver("media-action", payload);
    assert.deepEqual(called, [[handler, 0]], `${payload} while ${state}`);
  }
});

test("an action without a handler is ignored; another name reaches its own handler", () => {
  const page = loadShim();
  const called = [];
  page.media.setActionHandler({ action: "play" }, () => called.push("play"));
  page.shell.deliver("media-action", "next");
  page.shell.deliver("media-action", "toString");
  page.media.setActionHandler({ action: "seekto" }, () => called.push("seekto"));
  page.shell.deliver("media-action", "seekto");
  assert.deepEqual(called, ["seekto"]);
});

test("a second handler for an action replaces the first and runs exactly once", () => {
  const page = loadShim();
  const called = [];
  page.media.setActionHandler({ action: "pause" }, () => called.push("first"));
  page.media.setActionHandler({ action: "pause" }, () => called.push("second"));
  page.shell.deliver("media-action", "pause");
  assert.deepEqual(called, ["second"]);
});

test("mini-ready is answered with one push of the current state once the listeners exist", async () => {
  const page = loadShim();
  page.shell.deliver("mini-ready");
  assert.deepEqual(page.shell.emits(), [], "no answer before the first setActionHandler");
  registerAll(page);
  await page.media.setMetadata({ title: "T", artist: "A", album: "S", artwork: [{ src: "https://i.example/c.png" }] });
  const before = page.shell.emits().length;
  page.shell.deliver("mini-ready");
  const pushes = page.shell.emits().slice(before);
  assert.deepEqual(pushes, [{ emit: "mini-state", payload: { station: "S", title: "T", artist: "A", cover: "https://i.example/c.png", state: "none" } }]);
});
