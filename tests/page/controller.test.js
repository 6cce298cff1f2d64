"use strict";
// The page controller after start-up, with the real modules: the one screen refresh, the media
// controls feed, the tuner callback, the play button and the bindings of the buttons and sheets.
// Where a test needs to answer or count a channel operation itself, it wraps that method.
const test = require("node:test");
const assert = require("node:assert/strict");
const { appPage, serveAll, started, MUSIC } = require("./app-page");

const FIRST_SONG = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Counts the calls of the named methods ("Class.prototype.method") in window.calls.
function countCalls(page, names) {
  page.eval("window.calls = {}");
  for (const name of names) {
    const label = name.split(".").pop();
    page.eval(`window.calls["${label}"] = 0;
      ${name} = ((original) => function (...args) {
        window.calls["${label}"] += 1;
        return original.apply(this, args);
      })(${name})`);
  }
}

async function startedPage(options = {}) {
  const page = appPage(options);
  serveAll(page, { [FIRST_SONG]: { album_cover: "https://127.0.0.1:8444/covers/aluko.jpg" } });
  if (options.prepare) options.prepare(page);
  await started(page);
  countCalls(page, ["RadioChannel.prototype.prefetch", "ChannelHub.prototype.toggleTuned"]);
  page.byId = (id) => page.document.getElementById(id);
  page.text = (id) => page.byId(id).textContent;
  page.count = (name) => page.eval(`window.calls["${name}"]`);
  page.refresh = () => page.eval("updateUI()");
  page.setSong = (stationId, song) => {
    page.window.__song = song;
    page.eval(`dataManager.getStationById(${stationId}).nowPlaying = window.__song`);
  };
  return page;
}

// Lookups of the FM channels' media that the test answers itself, in order.
function holdMedia(page) {
  const lookups = [];
  page.window.holdLookup = (key) => new Promise((resolve, reject) => lookups.push({ key, resolve, reject }));
  page.eval("RadioChannel.prototype.media = function () { return window.holdLookup(this.songKey()); }");
  page.eval(`window.coverUpdates = [];
    uiManager.mediaArea.update = ((update) => function (data) {
      window.coverUpdates.push(data ? data.album_cover : null);
      return update.call(this, data);
    })(uiManager.mediaArea.update)`);
  return lookups;
}

test("updateUI does nothing before start-up has made the data manager, the UI manager and the hub", () => {
  const page = appPage();
  page.eval("updateUI()");
  page.eval("uiManager = new UIManager(); dataManager = new DataManager(); hub = new ChannelHub()");
  page.eval("updateUI()");
  assert.equal(page.document.body.dataset.visual, undefined);
  assert.equal(page.logged("log", "[App] On air").length, 0);
  assert.equal(page.document.getElementById("current-title").textContent, "ZENTROVA");
});

test("updateUI runs one cover lookup per channel and song and drops a late answer", async () => {
  const page = await startedPage();
  const lookups = holdMedia(page);
  page.refresh();
  page.refresh();
  assert.deepEqual(lookups.map((lookup) => lookup.key), [FIRST_SONG]);
  assert.deepEqual(page.logged("log", "[App] On air"), [`[App] On air: 2|${FIRST_SONG}`]);
  assert.equal(page.count("prefetch"), 1);

  page.setSong(2, { id: "song-b", title: "B", artist: "Band B", art: null });
  page.refresh();
  page.refresh();
  assert.deepEqual(lookups.map((lookup) => lookup.key), [FIRST_SONG, "song-b"]);
  assert.equal(page.count("prefetch"), 2);

  lookups[0].resolve({ album_cover: "https://m/old.jpg" });
  await page.tick(0);
  assert.deepEqual(page.plain("window.coverUpdates"), [], "the answer for the older song is dropped");
  lookups[1].resolve({ album_cover: "https://m/b.jpg" });
  await page.tick(0);
  assert.deepEqual(page.plain("window.coverUpdates"), ["https://m/b.jpg"]);
  assert.equal(page.eval("shownMediaKey"), "2|song-b");
});

test("a rejected cover lookup logs Media Fetch Error:, keeps the picture and is not repeated", async () => {
  const page = await startedPage();
  const picture = page.eval("uiManager.mediaArea.currentUrl");
  countCalls(page, ["RadioChannel.prototype.media"]);
  page.eval("RadioChannel.prototype.media = async function () { window.calls.media += 1; throw new Error('music host down'); }");
  page.refresh();
  await page.tick(0);
  page.refresh();
  await page.tick(0);
  const failures = page.logs.filter((entry) => entry.text.startsWith("Media Fetch Error:"));
  assert.deepEqual(failures.map((entry) => [entry.level, entry.args[1].message]), [["error", "music host down"]]);
  assert.equal(page.count("media"), 1);
  assert.equal(page.eval("uiManager.mediaArea.currentUrl"), picture);
});

test("body hooks, buttons and texts follow the shown channel: the playing one, else the tuned one", async () => {
  const page = await startedPage();
  const steps = [
    ["FM tuned, nothing plays", "", { station: "zentrova_radio", visual: "cover", videoOn: false, eq: true,
      like: true, title: "Aluko River", artist: "Chet Porter" }],
    ["AM tuned, not played yet", "hub.tune('am-a1'); updateUI()", { station: "", visual: "video", videoOn: false,
      eq: false, like: false, title: "Teil 1", artist: "",
      next: `Als Nächstes: ZENTROVA AM \u2013 ${page.eval("hub.get('am-a1').nextPlaying.title")}` }],
    ["AM plays", "hub.play(hub.get('am-a1'))", { station: "", visual: "video", videoOn: true, eq: false,
      like: false, title: () => page.eval("hub.get('am-a1').nowPlaying.title"), artist: "ZENTROVA AM" }],
    ["tuned to FM while AM plays: the band rule starts FM", "hub.tune(4); updateUI()", { station: "zentrova_80s",
      visual: "cover", videoOn: false, eq: true, like: true, title: "Take On Me", artist: "a-ha" }],
    ["AM stops while FM tuned", "hub.stopAll()", { station: "zentrova_80s", visual: "cover", videoOn: false,
      eq: true, like: true, title: "Take On Me" }],
  ];
  for (const [name, action, expected] of steps) {
    if (action) page.eval(action);
    page.refresh();
    const body = page.document.body;
    const seen = {
      station: body.dataset.station, visual: body.dataset.visual, videoOn: body.classList.contains("video-on"),
      eq: !page.byId("eq-btn").disabled, like: !page.byId("like-btn").disabled, title: page.text("current-title"),
      artist: page.text("current-artist"), next: page.text("next-track-text"),
    };
    for (const key of Object.keys(seen)) if (!(key in expected)) delete seen[key];
    const wanted = Object.fromEntries(Object.entries(expected)
      .map(([key, value]) => [key, typeof value === "function" ? value() : value]));
    assert.deepEqual(seen, wanted, name);
  }
});

test("open sheets follow the refresh: history rows at every refresh, the band sheet when new media arrive", async () => {
  const page = await startedPage();
  page.byId("history-toggle-btn").click();
  assert.match(page.text("history-list"), /Aluko River/);
  page.setSong(2, { id: "song-b", title: "Brand New", artist: "Band B", art: null });
  page.refresh();
  assert.match(page.text("history-list"), /Brand New/);
  assert.doesNotMatch(page.text("history-list"), /Aluko River/);

  page.eval(`RadioChannel.prototype.info = async function () {
    window.calls.info = (window.calls.info || 0) + 1;
    return { eyebrow: "Bandinfo", name: this.nowPlaying.artist, html: "" };
  }`);
  const lookups = holdMedia(page);
  page.setSong(2, { id: "song-c", title: "C", artist: "Band C", art: null });
  page.refresh();
  lookups[0].resolve({ album_cover: "https://m/c.jpg" });
  await page.tick(0);
  assert.equal(page.count("info"), undefined, "a closed band sheet is not rendered");

  page.byId("band-info-btn").click();
  await page.tick(0);
  assert.equal(page.text("band-sheet-name"), "Band C");
  page.setSong(2, { id: "song-d", title: "D", artist: "Band D", art: null });
  page.refresh();
  await page.tick(0);
  assert.equal(page.text("band-sheet-name"), "Band C", "not before the new media arrive");
  lookups[1].resolve({ album_cover: "https://m/d.jpg" });
  await page.tick(0);
  assert.equal(page.text("band-sheet-name"), "Band D");
});

test("media controls: no state before anything played, then playing with metadata, then paused", async () => {
  const page = await startedPage();
  for (let i = 0; i < 3; i += 1) page.refresh();
  await page.tick(0);
  assert.deepEqual(page.media.callsOf("setPlaybackState"), []);
  assert.deepEqual(page.media.callsOf("setMetadata"), []);

  page.byId("play-pause-btn").click();
  await page.tick(0);
  assert.deepEqual(page.media.callsOf("setPlaybackState").at(-1), { playbackState: "playing" });
  const metadata = page.media.callsOf("setMetadata").at(-1);
  assert.deepEqual([metadata.title, metadata.artist, metadata.album], ["Aluko River", "Chet Porter", "ZENTROVA Radio"]);

  page.byId("play-pause-btn").click();
  await page.tick(0);
  assert.deepEqual(page.media.callsOf("setPlaybackState").at(-1), { playbackState: "paused" });
});

test("media controls: a radio player with a current station counts as played before", async () => {
  const page = await startedPage();
  page.eval("radioPlayer.currentStationId = 4");
  page.refresh();
  await page.tick(0);
  assert.deepEqual(page.media.callsOf("setPlaybackState"), [{ playbackState: "paused" }]);
  assert.equal(page.eval("hub.lastPlayed"), null);
});

test("onTune tunes the hub and refreshes; the sound stays until the play button switches", async () => {
  const page = await startedPage();
  page.byId("play-pause-btn").click();
  assert.equal(page.eval("radioPlayer.currentStationId"), 2);
  page.eval("tuner.onTune(4)");
  assert.equal(page.eval("hub.tunedId"), 4);
  assert.equal(page.eval("radioPlayer.currentStationId"), 2, "what plays goes on");
  assert.equal(page.text("current-title"), "Aluko River", "the top keeps the playing station");
  assert.equal(page.byId("play-pause-btn").getAttribute("aria-label"), "Zu 80s wechseln");
  assert.equal(page.text("tuner-preview"), "Jetzt: a-ha \u2013 Take On Me");
  assert.ok(page.document.body.classList.contains("tuned-elsewhere"));

  page.byId("play-pause-btn").click();
  assert.equal(page.eval("radioPlayer.currentStationId"), 4);
  assert.equal(page.byId("play-pause-btn").getAttribute("aria-label"), "Pause");
  page.byId("play-pause-btn").click();
  assert.equal(page.byId("play-pause-btn").getAttribute("aria-label"), "Play");

  page.eval("window.refreshes = 0; updateUI = ((update) => function () { window.refreshes += 1; update(); })(updateUI)");
  page.eval("onTune('no-such-channel')");
  assert.equal(page.eval("window.refreshes"), 0, "an unknown channel changes nothing");
  page.eval("onTune('am-a2')");
  assert.equal(page.eval("window.refreshes"), 1);
});

test("the play button without a tuned channel shows Error: No Station", () => {
  const page = appPage();
  page.eval("uiManager = new UIManager()");
  page.eval("togglePlay()");
  assert.equal(page.document.getElementById("status-pill").textContent, "Error: No Station");
  page.eval("uiManager.showStatus('Ready'); hub = new ChannelHub(); togglePlay()");
  assert.equal(page.document.getElementById("status-pill").textContent, "Error: No Station");
});

const SHEETS = [
  { open: "history-toggle-btn", closers: ["history-close-btn", "history-backdrop"], sheet: "history-overlay",
    marked: true },
  { open: "band-info-btn", closers: ["band-close-btn", "band-backdrop"], sheet: "band-overlay", marked: false },
  { open: "eq-btn", closers: ["eq-close-btn", "eq-backdrop"], sheet: "eq-overlay", marked: true },
  { open: "info-btn", closers: ["info-close-btn", "info-sheet-backdrop"], sheet: "info-sheet-overlay",
    marked: false },
];

test("each sheet opens from its button and closes from its close button and its backdrop", async () => {
  const page = await startedPage();
  countCalls(page, ["RadioChannel.prototype.info"]);
  page.refresh();
  for (const { open, closers, sheet, marked } of SHEETS) {
    for (const closer of closers) {
      page.byId(open).click();
      assert.ok(!page.byId(sheet).classList.contains("hidden"), `${open} opens ${sheet}`);
      assert.equal(page.byId(open).classList.contains("on"), marked, `${open} marked while open`);
      const others = SHEETS.filter((other) => other.sheet !== sheet);
      assert.ok(others.every((other) => page.byId(other.sheet).classList.contains("hidden")), "opens no other");
      page.byId(closer).click();
      assert.ok(page.byId(sheet).classList.contains("hidden"), `${closer} closes ${sheet}`);
      assert.ok(!page.byId(open).classList.contains("on"), `${closer} unmarks ${open}`);
    }
  }
  assert.equal(page.count("info"), 2, "the band sheet is rendered at each opening");
});

test("the band sheet opens at its top, also for another artist after the last one was scrolled", async () => {
  const page = await startedPage();
  page.refresh();
  const scroll = page.byId("band-scroll");
  page.byId("band-info-btn").click();
  scroll.scrollTop = 480;
  page.byId("band-close-btn").click();
  page.setSong(2, { id: "song-b", title: "B", artist: "Band B", art: null });
  page.refresh();
  page.byId("band-info-btn").click();
  assert.equal(scroll.scrollTop, 0);
});

test("the peek overlay follows a new song of its channel, and drops a late cover of the song before", async () => {
  const page = await startedPage();
  const lookups = holdMedia(page);
  const wheel = page.byId("tuner-wheel");
  wheel.dispatchEvent(new page.window.PointerEvent("pointerdown", { clientX: 200, pointerId: 3, buttons: 1, bubbles: true }));
  const peek = () => [page.text("peek-title"), page.text("peek-artist"), page.byId("peek-cover").getAttribute("src")];
  assert.deepEqual(peek().slice(0, 2), ["Aluko River", "Chet Porter"]);
  await page.tick(0);
  const before = lookups.at(-1);
  assert.equal(before.key, FIRST_SONG);
  page.setSong(2, { id: "song-b", title: "Brand New", artist: "Band B", art: "https://127.0.0.1:8443/b.jpg" });
  page.refresh();
  assert.deepEqual(peek(), ["Brand New", "Band B", "https://127.0.0.1:8443/b.jpg"], "the song on air now");
  await page.tick(0);
  assert.equal(lookups.at(-1).key, "song-b");
  before.resolve({ album_cover: "https://127.0.0.1:8444/aluko.jpg" });
  await page.tick(0);
  assert.equal(peek()[2], "https://127.0.0.1:8443/b.jpg", "the cover of the song before is dropped");
  lookups.at(-1).resolve({ album_cover: "https://127.0.0.1:8444/brand-new.jpg" });
  await page.tick(0);
  assert.equal(peek()[2], "https://127.0.0.1:8444/brand-new.jpg");
  wheel.dispatchEvent(new page.window.PointerEvent("pointerup", { clientX: 200, pointerId: 3, bubbles: true }));
});

test("the other buttons: play, like, the cover's info overlay and the debug console", async () => {
  const page = await startedPage();
  page.http.on(`${MUSIC}/like`, { status: 200, data: {} });
  page.refresh();
  page.byId("like-btn").click();
  assert.equal(page.eval(`likeStore.isLiked(2, "${FIRST_SONG}")`), true);
  page.byId("play-pause-btn").click();
  assert.equal(page.count("toggleTuned"), 1);
  assert.equal(page.eval("radioPlayer.isPlaying"), true);

  const overlay = page.byId("info-overlay");
  page.byId("art-container").click();
  assert.ok(!overlay.classList.contains("hidden"));
  page.byId("info-content").click();
  assert.ok(overlay.classList.contains("hidden"), "a second click closes it");
  page.document.body.classList.add("video-on");
  page.byId("art-container").click();
  assert.ok(overlay.classList.contains("hidden"), "nothing while a video plays");

  const panel = page.byId("debug-console");
  for (let i = 0; i < 4; i += 1) page.byId("version-text").click();
  assert.ok(panel.classList.contains("hidden"));
  page.byId("status-music").click();
  assert.ok(!panel.classList.contains("hidden"), "five taps, the dots count too");
  page.byId("debug-close-btn").click();
  assert.ok(panel.classList.contains("hidden"));
});

test("a missing sheet leaves its rows unbound; a missing close button of the debug console is logged", async () => {
  const page = await startedPage({
    prepare: (p) => {
      for (const id of ["band-overlay", "eq-overlay", "debug-close-btn"]) p.document.getElementById(id).remove();
      p.document.getElementById("play-pause-btn").onclick = () => "an earlier handler";
    },
  });
  assert.equal(page.byId("band-info-btn").onclick, null);
  assert.equal(page.byId("eq-btn").onclick, null);
  assert.ok(page.byId("info-btn").onclick, "the other rows are bound");
  assert.ok(page.byId("history-toggle-btn").onclick);
  assert.notEqual(page.byId("play-pause-btn").onclick(), "an earlier handler", "the handler replaces the earlier one");
  assert.deepEqual(page.logged("error", "[App] Debug"), ["[App] Debug Close Button NOT FOUND in DOM."]);
  assert.deepEqual(page.logged("log", "[App] Debug"), []);
});

test("the info sheet: version line with the publisher as text, and the three legal links of the web host", async () => {
  const page = await startedPage({ publisher: "Müller & Söhne <Medien>" });
  page.byId("info-btn").click();
  page.byId("info-close-btn").click();
  page.byId("info-btn").click();
  assert.equal(page.text("info-version"), "Version 2.11.261015 \u00b7 Müller & Söhne <Medien>");
  assert.equal(page.byId("info-version").children.length, 0);
  const links = [...page.byId("info-links").children].map((link) =>
    [link.tagName, link.getAttribute("href"), link.textContent, link.target, link.rel]);
  assert.deepEqual(links, [
    ["A", "https://127.0.0.1:8445/datenschutz", "Datenschutz", "_blank", "noopener"],
    ["A", "https://127.0.0.1:8445/impressum", "Impressum", "_blank", "noopener"],
    ["A", "https://127.0.0.1:8445/support", "Support & Kontakt", "_blank", "noopener"],
  ]);
});

test("the play button, the dial and the media controls drive the screen together", async () => {
  const page = appPage();
  serveAll(page, { [FIRST_SONG]: { album_cover: "https://127.0.0.1:8444/covers/aluko.jpg" } });
  await started(page);
  const byId = (id) => page.document.getElementById(id);
  const body = page.document.body;
  const screen = () => ({
    title: byId("current-title").textContent, label: byId("play-pause-btn").getAttribute("aria-label"),
    preview: byId("tuner-preview").textContent, station: body.dataset.station, visual: body.dataset.visual,
    classes: ["playing", "tuned-elsewhere", "radio-on", "video-on"].filter((c) => body.classList.contains(c)),
  });
  const states = () => page.media.callsOf("setPlaybackState").map((call) => call.playbackState);

  byId("play-pause-btn").click();
  await page.tick(0);
  assert.deepEqual(screen(), { title: "Aluko River", label: "Pause", preview: "", station: "zentrova_radio",
    visual: "cover", classes: ["playing", "radio-on"] });
  assert.equal(states().at(-1), "playing");
  assert.equal(page.media.callsOf("setMetadata").at(-1).title, "Aluko River");

  page.eval("onTune(4)");
  assert.deepEqual(screen(), { title: "Aluko River", label: "Zu 80s wechseln", preview: "Jetzt: a-ha \u2013 Take On Me",
    station: "zentrova_radio", visual: "cover", classes: ["tuned-elsewhere", "radio-on"] });
  byId("play-pause-btn").click();
  assert.deepEqual(screen(), { title: "Take On Me", label: "Pause", preview: "", station: "zentrova_80s",
    visual: "cover", classes: ["playing", "radio-on"] });
  byId("play-pause-btn").click();
  await page.tick(0);
  assert.equal(screen().label, "Play");
  assert.equal(states().at(-1), "paused");
  assert.ok(states().every((state, i, all) => i === 0 || state !== all[i - 1]), "each change is sent once");

  page.eval("onTune('am-a1')");
  assert.deepEqual(screen(), { title: "Teil 1", label: "Play", preview: "", station: "", visual: "video", classes: [] });
  assert.equal(byId("eq-btn").disabled, true);
  byId("play-pause-btn").click();
  assert.deepEqual(screen().classes, ["playing", "radio-on", "video-on"]);
  assert.ok(byId("art-container").querySelector("#video-stage"), "the video stage sits in the cover");
  const keys = page.logged("log", "[App] On air").map((line) => line.split("|")[0]);
  assert.deepEqual([...new Set(keys)], ["[App] On air: 2", "[App] On air: 4", "[App] On air: am-a1"]);
});
