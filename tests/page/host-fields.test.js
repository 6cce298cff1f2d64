"use strict";
// Answers of the radio host and the music host whose fields have the wrong type, through the
// real parsers, the first load and the screen: such a field counts as absent, nothing throws,
// and the screen never shows "NaN", "undefined", "null" or "[object Object]".
const test = require("node:test");
const assert = require("node:assert/strict");
const { fixture } = require("./harness");
const { appPage, serveRadio, serveMusic, started, SONG, PICTURE } = require("./app-page");

const FIRST_SONG = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const SONG_ART = "https://127.0.0.1:8443/api/station/2/art/0f1e2d3c.jpg";
const COVER = "https://127.0.0.1:8444/covers/aluko.jpg";
const GOOD_RECORD = { song_id: FIRST_SONG, artist: "Chet Porter", album_cover: COVER, band_info: "<p>Eine Band</p>" };
const FORBIDDEN = /NaN|undefined|null|\[object Object\]/;

// The now-playing entry of the start station (id 2) and its song.
const startEntry = (nowPlaying) => nowPlaying.find((entry) => entry.station.id === 2);
const startSong = (nowPlaying) => startEntry(nowPlaying).now_playing.song;

// Each row changes the fixtures (stations, now playing, the start song's music record) and
// names what the screen shows in place of the bad field.
const ROWS = [
  { name: "album_cover a number", record: { album_cover: 5 }, cover: "song art" },
  { name: "album_cover an object", record: { album_cover: { url: COVER } }, cover: "song art" },
  { name: "album_cover a list, artist_image a number", record: { album_cover: [COVER], artist_image: 7 },
    cover: "song art" },
  { name: "no album_cover, artist_image an object, picture lists holding objects and numbers",
    record: { album_cover: "", artist_image: {}, artist_images: [{}, 3, "https://127.0.0.1:8444/a.jpg"],
      album_images: "x", artist_banners: 9 },
    cover: "song art", gallery: 0, hero: "https://127.0.0.1:8444/a.jpg" },
  { name: "band_info an object, artist a list", record: { band_info: { html: "<p>x</p>" }, artist: ["Band"] },
    info: "No information available.", band: "Chet Porter", body: "Zu dieser Band haben wir noch keine Infos." },
  { name: "title an object, artist a list",
    nowPlaying: (np) => Object.assign(startSong(np), { title: { text: "Aluko" }, artist: ["Chet"] }),
    title: "Unknown Title", artist: "Unknown Artist" },
  { name: "song art a number, album an object",
    nowPlaying: (np) => Object.assign(startSong(np), { art: 12, album: {} }), record: { album_cover: 5 },
    cover: "icon" },
  { name: "song id a number", nowPlaying: (np) => Object.assign(startSong(np), { id: 1234 }),
    recordKey: "Chet Porter|Aluko River", likeable: false },
  { name: "history: played_at text, title a number, song a text",
    nowPlaying: (np) => {
      startEntry(np).song_history = [
        { played_at: "1768478180", song: { title: 42, artist: "Earlier", art: {} } },
        { played_at: 1768477980, song: "Before" },
      ];
    },
    history: [["Unknown", "Earlier", ""]] },
  { name: "next song: title an object, song a number",
    nowPlaying: (np) => {
      startEntry(np).playing_next.song.title = { a: 1 };
      np.find((entry) => entry.station.id === 4).playing_next = { song: 5 };
    },
    next: "" },
  { name: "station: name an object, shortcode a number",
    stations: (list) => Object.assign(list.find((s) => s.id === 4), { name: { de: "80s" }, shortcode: 8 }) },
  { name: "station: id a text, so the station is left out",
    stations: (list) => Object.assign(list.find((s) => s.id === 7), { id: "7" }), dial: ["Radio", "80s"] },
];

// Every text and attribute of the page outside the debug console, where log lines belong.
function screenMarkup(page) {
  const body = page.document.body.cloneNode(true);
  body.querySelector("#debug-console").remove();
  for (const script of body.querySelectorAll("script")) script.remove();
  return body.innerHTML;
}

async function runRow(row) {
  const page = appPage();
  const stations = fixture("zentrova-stations.json");
  const nowPlaying = fixture("zentrova-nowplaying.json");
  if (row.stations) row.stations(stations);
  if (row.nowPlaying) row.nowPlaying(nowPlaying);
  serveRadio(page, { stations, nowPlaying });
  const key = row.recordKey || FIRST_SONG;
  serveMusic(page, { [key]: { ...GOOD_RECORD, ...(row.record || {}) } });
  page.http.on((request) => request.responseType === "blob", PICTURE);
  const rejections = [];
  const onRejection = (reason) => rejections.push(reason);
  process.on("unhandledRejection", onRejection);
  try {
    await started(page);
    const byId = (id) => page.document.getElementById(id);
    const text = (id) => byId(id).textContent;
    page.eval("updateUI()");
    await page.tick(1000);
    // Every screen that shows host data: the history and band sheets, the peek, the media controls.
    byId("history-toggle-btn").click();
    byId("band-info-btn").click();
    await page.tick(100);
    page.eval("tuner.peekId = 2; renderTunerPeek(2)");
    byId("play-pause-btn").click();
    await page.tick(1000);

    assert.deepEqual(rejections, [], "no unhandled rejection");
    assert.deepEqual(page.logged("error").filter((line) => !line.startsWith("[MusicClient] Fetch Failed")), [],
      "no error lines");
    assert.equal(page.logged("log", "[Bootstrapper] Ready!").length, 1, "the first load succeeds");
    assert.doesNotMatch(screenMarkup(page), FORBIDDEN);
    const metadata = page.media.callsOf("setMetadata");
    assert.ok(metadata.length > 0, "the media controls were told");
    assert.doesNotMatch(JSON.stringify(metadata), FORBIDDEN);

    if (row.title) assert.equal(text("current-title"), row.title);
    if (row.artist) assert.equal(text("current-artist"), row.artist);
    if (row.next !== undefined) assert.equal(text("next-track-text"), row.next);
    if (row.info) assert.equal(text("info-content"), row.info);
    if (row.band) assert.equal(text("band-sheet-name"), row.band);
    if (row.body) assert.equal(text("band-sheet-body"), row.body);
    if (row.hero) assert.equal(byId("band-hero-img").getAttribute("src"), row.hero);
    if (row.gallery !== undefined) assert.equal(byId("band-gallery").children.length, row.gallery);
    if (row.history) {
      const rows = [...page.document.querySelectorAll("#history-list .history-item:not(.is-now):not(.is-next)")]
        .map((item) => [".history-title", ".history-artist", ".history-time"]
          .map((selector) => (item.querySelector(selector) || { textContent: "" }).textContent));
      assert.deepEqual(rows, row.history);
    }
    if (row.dial) {
      assert.deepEqual([...page.document.querySelectorAll("#tuner-scale .mark")].map((mark) => mark.textContent),
        row.dial);
    }
    if (row.likeable === false) assert.equal(byId("like-btn").disabled, true);
    if (row.recordKey) {
      const asked = page.http.requests.map((request) => request.url).filter((url) => url.startsWith(SONG));
      assert.ok(asked.includes(SONG + encodeURIComponent(row.recordKey)), `asked ${asked}`);
    }
    if (row.cover) {
      const front = page.document.querySelector(".art-layer.active").getAttribute("src");
      if (row.cover === "icon") assert.equal(front, "assets/icon.webp");
      else assert.match(front, /^blob:/, "the song's own art, through the image cache");
      if (row.cover === "song art") {
        const pictures = page.http.requests.filter((request) => request.responseType === "blob").map((r) => r.url);
        assert.ok(pictures.includes(SONG_ART), `pictures asked: ${pictures}`);
      }
    }
  } finally {
    process.off("unhandledRejection", onRejection);
    page.close();
  }
}

test("host fields of the wrong type count as absent: nothing throws, the screen shows the defaults", async (t) => {
  for (const row of ROWS) await t.test(row.name, () => runRow(row));
});

test("a title with a lone surrogate still asks the music host, with the replacement character", async () => {
  const page = appPage();
  const nowPlaying = fixture("zentrova-nowplaying.json");
  Object.assign(startSong(nowPlaying), { id: "", title: "Broken \ud800 title" });
  serveRadio(page, { nowPlaying });
  serveMusic(page, { "Chet PorterBroken \ufffd title": GOOD_RECORD, "Chet Porter|Broken \ufffd title": GOOD_RECORD });
  page.http.on((request) => request.responseType === "blob", PICTURE);
  await started(page);
  const asked = page.http.requests.map((request) => request.url).filter((url) => url.startsWith(SONG));
  assert.ok(asked.includes(SONG + "Chet%20PorterBroken%20%EF%BF%BD%20title"), `asked ${asked}`);
  assert.deepEqual(page.logs.filter((entry) => /URI/.test(entry.text)).map((entry) => entry.text), [],
    "no address that could not be encoded");
  const record = await page.eval("dataManager.mediaProvider.getMedia('Chet PorterBroken \\ud800 title')");
  assert.equal(record.album_cover, COVER, "the host's record, not the fallback, is cached");
});
