"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, fixture, plain, START_MS } = require("./harness");

const NOW = START_MS / 1000;

// A copy of the real AzuraCast entry with `change` applied to it.
function variant(change) {
  const entry = fixture("nowplaying.json")[0];
  change(entry);
  return entry;
}

test("resolveUrl: listen_url, else the first mount, else empty; http becomes https", () => {
  const page = createPage();
  const resolveUrl = page.eval("resolveUrl");
  const cases = [
    ["real station (http with port)", fixture("stations.json")[0], "https://localhost:8000/radio.mp3"],
    ["frontend placeholder (empty listen_url, no mounts)",
      fixture("nowplaying-frontend-empty-default.json").station, ""],
    ["listen_url null, a mount", { listen_url: null, mounts: [{ url: "http://h:8000/m.mp3" }] },
      "https://h:8000/m.mp3"],
    ["listen_url missing, mounts empty", { mounts: [] }, ""],
    ["listen_url null, mounts missing", { listen_url: null }, ""],
    ["listen_url empty, first mount without url", { listen_url: "", mounts: [{ name: "/x" }] }, ""],
    ["https stays", { listen_url: "https://h/http://x" }, "https://h/http://x"],
    ["upper-case scheme", { listen_url: "HTTP://h/a.mp3" }, "https://h/a.mp3"],
    ["listen_url before mounts", { listen_url: "https://a/1", mounts: [{ url: "https://b/2" }] },
      "https://a/1"],
    ["nothing", null, ""],
  ];
  for (const [name, station, expected] of cases) assert.equal(resolveUrl(station), expected, name);
});

test("songTimes: the server's start holds while within 30 s of now - elapsed", () => {
  const page = createPage();
  const cases = [
    ["nothing", null, { playedAt: null, endsAt: null }],
    ["agreeing", { played_at: NOW - 25, elapsed: 25, duration: 180 }, { playedAt: NOW - 25, endsAt: NOW + 155 }],
    ["20 s off: played_at", { played_at: NOW - 60, elapsed: 40, duration: 100 }, { playedAt: NOW - 60, endsAt: NOW + 40 }],
    ["40 s off: local start", { played_at: NOW - 80, elapsed: 40, duration: 100 }, { playedAt: NOW - 40, endsAt: NOW + 60 }],
    ["exactly 30 s off: local start", { played_at: NOW - 70, elapsed: 40, duration: 100 }, { playedAt: NOW - 40, endsAt: NOW + 60 }],
    ["elapsed missing: played_at unchanged", { played_at: NOW - 500, duration: 600 }, { playedAt: NOW - 500, endsAt: NOW + 100 }],
    ["played_at missing", { elapsed: 12, duration: 60 }, { playedAt: NOW - 12, endsAt: NOW + 48 }],
    ["played_at 0 (offline placeholder)", { played_at: 0, elapsed: 0, duration: 0 }, { playedAt: NOW, endsAt: null }],
    ["duration missing", { played_at: NOW - 5, elapsed: 5 }, { playedAt: NOW - 5, endsAt: null }],
    ["neither start", { duration: 100 }, { playedAt: null, endsAt: null }],
    ["elapsed not a number", { played_at: NOW - 5, elapsed: "5", duration: 10 }, { playedAt: NOW - 5, endsAt: NOW + 5 }],
  ];
  for (const [name, nowPlaying, expected] of cases) {
    assert.deepEqual(plain(page.eval("songTimes")(nowPlaying)), expected, name);
  }
});

test("parseNowPlaying: the real entry, the placeholder and the variants", () => {
  const page = createPage({ now: 1609480825 * 1000 }); // 25 s into the fixture's song
  const parse = (entry) => plain(page.eval("parseNowPlaying")(entry));
  const real = {
    id: "9f33bbc912c19603e51be8e0987d076b", title: "Aluko River", artist: "Chet Porter",
    album: "Moving Castle", art: "https://picsum.photos/1200/1200",
    playedAt: 1609480800, endsAt: 1609480980,
  };
  const cases = [
    ["real entry", fixture("nowplaying.json")[0], real],
    ["no entry", undefined, { title: "Zentrova", artist: "Radio", art: null }],
    ["now_playing null", variant((e) => { e.now_playing = null; }),
      { id: null, title: "Unknown Title", artist: "Unknown Artist", album: "", art: null,
        playedAt: null, endsAt: null }],
    ["song null", variant((e) => { e.now_playing.song = null; }),
      { ...real, id: null, title: "Unknown Title", artist: "Unknown Artist", album: "", art: null }],
    ["empty and null fields", variant((e) => {
      Object.assign(e.now_playing.song, { id: "", title: null, artist: "", album: null, art: "" });
    }), { ...real, id: null, title: "Unknown Title", artist: "Unknown Artist", album: "", art: null }],
    ["frontend placeholder", fixture("nowplaying-frontend-empty-default.json"),
      { id: null, title: "Unknown Title", artist: "Unknown Artist", album: "", art: null,
        playedAt: 1609480825, endsAt: null }],
  ];
  for (const [name, entry, expected] of cases) assert.deepEqual(parse(entry), expected, name);
});

test("parseNextPlaying and parseHistory", () => {
  const page = createPage();
  const next = (entry) => plain(page.eval("parseNextPlaying")(entry));
  const history = (entry) => plain(page.eval("parseHistory")(entry));
  const noNext = { title: "Unknown", artist: "Unknown" };
  const nextCases = [
    ["real entry", fixture("nowplaying.json")[0], { id: "9f33bbc912c19603e51be8e0987d076b",
      title: "Aluko River", artist: "Chet Porter", art: "https://picsum.photos/1200/1200" }],
    ["no entry", null, noNext],
    ["playing_next null", variant((e) => { e.playing_next = null; }), noNext],
    ["song missing", variant((e) => { delete e.playing_next.song; }), noNext],
    ["placeholder song", fixture("nowplaying-frontend-empty-default.json"),
      { id: null, title: "Unknown", artist: "Unknown", art: null }],
  ];
  for (const [name, entry, expected] of nextCases) assert.deepEqual(next(entry), expected, name);

  const historyCases = [
    ["real entry", fixture("nowplaying.json")[0], [{ title: "Aluko River", artist: "Chet Porter",
      art: "https://picsum.photos/1200/1200", played_at: 1609480800 }]],
    ["no entry", undefined, []],
    ["empty history", fixture("nowplaying-frontend-empty-default.json"), []],
    ["history not a list", variant((e) => { e.song_history = null; }), []],
    ["entries without song are skipped, missing fields stay missing", variant((e) => {
      e.song_history = [{ played_at: 1 }, { played_at: 2, song: { title: "T" } }, null];
    }), [{ title: "T", played_at: 2 }]],
  ];
  for (const [name, entry, expected] of historyCases) assert.deepEqual(history(entry), expected, name);
});

test("getMockStations: four fallback stations on the configured radio host", () => {
  const page = createPage({ hosts: { radio: "127.0.0.1:7443" } });
  const stations = page.plain("getMockStations()");
  const expected = [
    [2, "zentrova_radio", "ZENTROVA Radio", "Radio", "/listen/zentrova_radio/zentrova.mp3",
      "Demo Mode (Main)", "Next Song Demo"],
    [4, "zentrova_80s", "ZENTROVA 80s", "80s", "/listen/zentrova_80s/radio.mp3",
      "80s Hits (Demo)", "Next 80s Hit"],
    [5, "zentrova_samtklang", "ZENTROVA Samtklang", "Samtklang",
      "/listen/zentrova_samtklang/radio.mp3", "Love Songs (Demo)", "Next Love Song"],
    [6, "zentrova_moxlo", "ZENTROVA Moxlo", "Moxlo", "/listen/zentrova_moxlo/radio.mp3",
      "Moxlo-Modus (Demo)", "Next Moxlo Song"],
  ].map(([id, shortcode, name, shortName, streamPath, onAir, next]) => ({
    id, name, shortcode, shortName, url: "https://127.0.0.1:7443" + streamPath,
    nowPlaying: { title: onAir, artist: "Zentrova", art: "assets/icon.webp" },
    nextPlaying: { title: next, artist: "Artist" },
    history: [],
  }));
  assert.deepEqual(stations, expected);
  assert.notEqual(page.eval("getMockStations()[0]"), page.eval("getMockStations()[0]"), "a new list each time");
});
