"use strict";
// The mini player page in jsdom, with a fake shell that records what the page asks of it.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { JSDOM } = require("jsdom");

const PAGE = fs.readFileSync(path.join(__dirname, "../../www/mini.html"), "utf8");
const ORIGIN = "zentrova://app.localhost";
const PLAY = "M7 4v16l13-8z";
const PAUSE = "M6 4h4v16H6zM14 4h4v16h-4z";
const FALLBACK_COVER = "https://www.zentrova.example/apple-icon.png";

// Loads the page; `onListen` runs inside the shell's listen call, before it answers.
function load({ onListen } = {}) {
  const calls = [];
  const listeners = {};
  const dom = new JSDOM(PAGE, {
    url: `${ORIGIN}/mini.html`,
    runScripts: "dangerously",
    beforeParse(window) {
      window.__SHELL__ = {
        core: {
          invoke(...args) {
            calls.push(["invoke", ...args]);
            return Promise.resolve(null);
          },
        },
        event: {
          emit(...args) {
            calls.push(["emit", ...args]);
            return Promise.resolve();
          },
          listen(name, callback) {
            calls.push(["listen", name]);
            listeners[name] = callback;
            if (onListen) onListen(window);
            // Never settles: the page must not wait for it.
            return new Promise(() => {});
          },
        },
      };
    },
  });
  const document = dom.window.document;
  const el = (id) => document.getElementById(id);
  const send = (payload) => listeners["mini-state"]({ event: "mini-state", payload });
  const view = () => ({
    station: el("station").textContent,
    title: el("title").textContent,
    artist: el("artist").textContent,
    cover: el("cover").src,
    icon: document.querySelector("#icon path").getAttribute("d"),
    label: el("toggle").getAttribute("aria-label"),
    tooltip: el("toggle").title,
  });
  return { window: dom.window, document, el, calls, send, view };
}

const INITIAL = {
  station: "ZENTROVA Radio",
  title: "Play drücken",
  artist: "\u00a0",
  cover: `${ORIGIN}/assets/icon.webp`,
  icon: PLAY,
  label: "Play",
  tooltip: "Play / Pause",
};

test("initial content before any state", () => {
  const page = load();
  assert.deepEqual(page.view(), INITIAL);
  assert.equal(page.document.documentElement.lang, "de");
  assert.equal(page.document.title, "ZENTROVA Radio");
  assert.equal(page.el("cover").getAttribute("alt"), "");
  const buttons = [
    ["open", "Fenster öffnen", "Fenster öffnen"],
    ["prev", "Vorheriger Sender", "Vorheriger Sender"],
    ["toggle", "Play / Pause", "Play"],
    ["next", "Nächster Sender", "Nächster Sender"],
  ];
  for (const [id, title, label] of buttons) {
    assert.equal(page.el(id).title, title, id);
    assert.equal(page.el(id).getAttribute("aria-label"), label, id);
  }
  const order = [...page.document.querySelectorAll("[id]")].map((e) => e.id);
  assert.deepEqual(order, ["cover", "station", "open", "title", "artist", "prev", "toggle",
    "icon", "next"]);
  assert.equal(page.document.querySelectorAll("#icon path").length, 1);
});

test("start order: bind, listen for mini-state, announce mini-ready without waiting", () => {
  const page = load({
    // A click during the registration already reaches the shell: binding came first.
    onListen: (window) => window.document.getElementById("toggle").click(),
  });
  assert.deepEqual(page.calls, [
    ["listen", "mini-state"],
    ["emit", "media-action", "toggle"],
    ["emit", "mini-ready"],
  ]);
});

test("render shows the three playback states", () => {
  const page = load();
  const base = { station: "Radio Eins", title: "Song", artist: "Band", cover: "" };
  const cases = [
    ["playing", PAUSE, "Pause"],
    ["paused", PLAY, "Play"],
    ["none", PLAY, "Play"],
    ["playing", PAUSE, "Pause"],
  ];
  for (const [state, icon, label] of cases) {
    page.send({ ...base, state });
    assert.deepEqual(page.view(), {
      station: "Radio Eins", title: "Song", artist: "Band", cover: INITIAL.cover, icon, label,
      tooltip: "Play / Pause",
    }, state);
  }
});

test("empty or missing fields fall back to the initial texts, texts stay plain", () => {
  const page = load();
  page.send({ station: "Radio Eins", title: "<b>Song</b>", artist: "Band", state: "playing" });
  assert.equal(page.el("title").textContent, "<b>Song</b>");
  assert.equal(page.el("title").children.length, 0);

  // The desktop shim's state before any report.
  page.send({ station: "", title: "", artist: "", cover: FALLBACK_COVER, state: "none" });
  assert.deepEqual(page.view(), { ...INITIAL, cover: FALLBACK_COVER });
  page.send({});
  assert.deepEqual(page.view(), { ...INITIAL, cover: FALLBACK_COVER });
});

test("the same cover address loads once, a new one loads again", () => {
  const page = load();
  const cover = page.el("cover");
  const observer = new page.window.MutationObserver(() => {});
  observer.observe(cover, { attributes: true, attributeFilter: ["src"] });
  const loads = () => observer.takeRecords().length;

  page.send({ title: "A", cover: "https://music.test/a.jpg", state: "playing" });
  page.send({ title: "B", cover: "https://music.test/a.jpg", state: "paused" });
  assert.equal(loads(), 1);
  assert.equal(cover.src, "https://music.test/a.jpg");
  page.send({ title: "C", cover: "", state: "paused" });
  assert.equal(loads(), 0);
  page.send({ title: "D", cover: "https://music.test/b.jpg", state: "paused" });
  assert.equal(loads(), 1);
  assert.equal(cover.src, "https://music.test/b.jpg");
});

test("a cover that fails to load falls back to the icon and is tried again later", () => {
  const page = load();
  const cover = page.el("cover");
  page.send({ cover: "https://music.test/broken.jpg", state: "playing" });
  cover.dispatchEvent(new page.window.Event("error"));
  assert.equal(cover.src, INITIAL.cover);
  // The icon failing as well does not start a loop.
  const observer = new page.window.MutationObserver(() => {});
  observer.observe(cover, { attributes: true });
  cover.dispatchEvent(new page.window.Event("error"));
  assert.equal(observer.takeRecords().length, 0);
  // The next state with the same address tries the picture again.
  page.send({ cover: "https://music.test/broken.jpg", state: "playing" });
  assert.equal(cover.src, "https://music.test/broken.jpg");
});

test("the buttons send media-action and the open button invokes open_main_window", () => {
  const page = load();
  page.calls.length = 0;
  for (const id of ["prev", "toggle", "next", "open"]) page.el(id).click();
  assert.deepEqual(page.calls, [
    ["emit", "media-action", "previous"],
    ["emit", "media-action", "toggle"],
    ["emit", "media-action", "next"],
    ["invoke", "open_main_window"],
  ]);
  // Pressing never changes what the page shows.
  assert.deepEqual(page.view(), INITIAL);
});
