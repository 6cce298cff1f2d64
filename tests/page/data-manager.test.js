"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, fixture, plain, START_MS } = require("./harness");
const { appPage, serveAll, started } = require("./app-page");

const NOW = START_MS / 1000;
const RADIO = "https://127.0.0.1:8443/api";
const STATIONS = RADIO + "/stations?hydrate=1";
const NOWPLAYING = RADIO + "/nowplaying";

// One now-playing entry of the radio host for station `id`.
function entry(id, { songId = `song-${id}`, title = `Title ${id}`, artist = `Artist ${id}`,
  playedAt = NOW - 10, elapsed, duration = 200, next = null, history = [] } = {}) {
  return {
    station: { id, listen_url: null, mounts: [] },
    now_playing: {
      played_at: playedAt,
      elapsed: elapsed ?? NOW - playedAt,
      duration,
      song: { id: songId, title, artist, album: "", art: `https://127.0.0.1:8443/art/${songId}.jpg` },
    },
    playing_next: next && { song: next },
    song_history: history,
  };
}

function station(id, name = `ZENTROVA S${id}`, extra = {}) {
  return { id, name, shortcode: `zentrova_s${id}`, listen_url: `https://127.0.0.1:8443/listen/s${id}.mp3`,
    mounts: [], ...extra };
}

// A page with a data manager, answering /stations and /nowplaying from the given lists.
function dataPage({ stations = fixture("zentrova-stations.json"),
  nowPlaying = fixture("zentrova-nowplaying.json") } = {}) {
  const page = createPage();
  page.http.on(STATIONS, () => ({ data: page.answers.stations }));
  page.http.on(NOWPLAYING, () => ({ data: page.answers.nowPlaying }));
  page.answers = { stations, nowPlaying };
  page.eval("dataManager = new DataManager()");
  page.dm = page.eval("dataManager");
  page.screenRefreshes = 0;
  page.window.updateUI = () => { page.screenRefreshes += 1; };
  return page;
}

function fakePlayer(playingId, lag) {
  return {
    isPlaying: playingId !== null,
    currentStationId: playingId,
    isPlayingStation(id) { return this.isPlaying && this.currentStationId === id; },
    getLag: () => lag,
  };
}

test("AzuraClient: GET with the JSON header, log line, dot ok, answer's data", async () => {
  const page = createPage();
  page.window.StatusMonitor.init();
  page.http.on(STATIONS, { status: 200, data: [{ id: 1 }] });
  const client = page.eval("new AzuraClient()");
  assert.deepEqual(plain(await client.getStations()), [{ id: 1 }]);
  const [request] = page.http.requests;
  assert.equal(request.method, "GET");
  assert.equal(request.url, STATIONS);
  assert.deepEqual(request.headers, { "Content-Type": "application/json" });
  assert.equal(request.data, null);
  assert.deepEqual(page.logged("log", "[Azura]"), ["[Azura] Request: /stations?hydrate=1"]);
  assert.ok(page.document.getElementById("status-azura").classList.contains("status-ok"));
});

test("AzuraClient: every now-playing request carries the current time in ms", async () => {
  const page = createPage();
  page.http.on(NOWPLAYING, { data: [] });
  const client = page.eval("new AzuraClient()");
  await client.getNowPlaying();
  await page.tick(1234);
  await client.getNowPlaying();
  assert.deepEqual(page.http.requests.map((r) => r.url),
    [`${NOWPLAYING}?t=${START_MS}`, `${NOWPLAYING}?t=${START_MS + 1234}`]);
});

test("AzuraClient: status 400 or more and rejections fail with dot err and two error lines", async () => {
  const cases = [
    ["status 400", { status: 400, data: "bad" }, `HTTP 400 from ${STATIONS}`],
    ["status 503", { status: 503, data: null }, `HTTP 503 from ${STATIONS}`],
    ["rejected with a text", () => Promise.reject("connection refused"), "connection refused"],
  ];
  for (const [name, reply, message] of cases) {
    const page = createPage();
    page.window.StatusMonitor.init();
    page.http.on(STATIONS, reply);
    const client = page.eval("new AzuraClient()");
    await assert.rejects(client.getStations(), (error) => (error.message || error) === message, name);
    assert.deepEqual(page.logged("error", "[Azura]"),
      [`[Azura] Fail: ${message}`, `[Azura] URL: ${STATIONS}`], name);
    assert.ok(page.document.getElementById("status-azura").classList.contains("status-err"), name);
  }
  // a success after a failure turns the dot back to ok; 399 is a success
  const page = createPage();
  page.window.StatusMonitor.init();
  page.http.on(STATIONS, { status: 500 });
  const client = page.eval("new AzuraClient()");
  await assert.rejects(client.getStations());
  page.http.on(STATIONS, { status: 399, data: "moved" });
  assert.equal(await client.getStations(), "moved");
  assert.ok(page.document.getElementById("status-azura").classList.contains("status-ok"));
});

test("fetchAll builds sorted stations with addresses and songs, and warms the covers", async () => {
  const page = dataPage();
  const warmed = [];
  page.window.Image = class { set src(value) { warmed.push(value); } };
  assert.equal(await page.dm.fetchAll(), true);
  const stations = plain(page.dm.stations);
  assert.deepEqual(stations.map((s) => [s.id, s.shortName, s.shortcode, s.url]), [
    [2, "Radio", "zentrova_radio", "https://127.0.0.1:8443/listen/zentrova_radio/zentrova.mp3"],
    [4, "80s", "zentrova_80s", "https://127.0.0.1:8000/listen/zentrova_80s/radio.mp3"],
    [7, "Moxlo", "zentrova_moxlo", "https://127.0.0.1:8443/listen/zentrova_moxlo/radio.mp3"],
  ]);
  assert.deepEqual(stations[0].nowPlaying, {
    id: "0f1e2d3c4b5a69788796a5b4c3d2e1f0", title: "Aluko River", artist: "Chet Porter",
    album: "Moving Castle", art: "https://127.0.0.1:8443/api/station/2/art/0f1e2d3c.jpg",
    playedAt: NOW - 20, endsAt: NOW + 180,
  });
  assert.equal(stations[0].nextPlaying.title, "Next One");
  assert.deepEqual(stations[0].history.map((h) => h.title), ["Before"]);
  assert.deepEqual(stations[1].nextPlaying, { title: "Unknown", artist: "Unknown" });
  assert.equal(stations[2].nowPlaying.title, "Unknown Title");
  assert.equal(page.dm.stations[0].pending, undefined);
  assert.deepEqual(warmed, [stations[0].nowPlaying.art, stations[1].nowPlaying.art]);
  assert.equal(page.http.requests.length, 2, "both requests at once");
});

test("fetchAll with the real AzuraCast answers", async () => {
  const page = dataPage({ stations: fixture("stations.json"), nowPlaying: fixture("nowplaying.json") });
  assert.equal(await page.dm.fetchAll(), true);
  const [only] = plain(page.dm.stations);
  assert.equal(only.name, "AzuraTest Radio");
  assert.equal(only.shortName, "AzuraTest Radio");
  assert.equal(only.url, "https://localhost:8000/radio.mp3");
  assert.equal(only.nowPlaying.id, "9f33bbc912c19603e51be8e0987d076b");
});

test("fetchAll: a now-playing answer that is not a list leaves the stations without songs", async () => {
  const page = dataPage({ nowPlaying: { error: "nope" } });
  assert.equal(await page.dm.fetchAll(), true);
  assert.deepEqual(plain(page.dm.stations).map((s) => [s.id, s.url, s.nowPlaying, s.history]), [
    [2, "https://127.0.0.1:8443/listen/zentrova_radio/zentrova.mp3", { title: "Zentrova", artist: "Radio", art: null }, []],
    [4, "https://127.0.0.1:8000/listen/zentrova_80s/radio.mp3", { title: "Zentrova", artist: "Radio", art: null }, []],
    [7, "", { title: "Zentrova", artist: "Radio", art: null }, []],
  ]);
});

test("first load failure gives the four fallback stations", async () => {
  const cases = [
    ["stations rejected", (page) => page.http.fail(STATIONS)],
    ["now playing rejected", (page) => page.http.fail(NOWPLAYING)],
    ["now playing 500", (page) => page.http.on(NOWPLAYING, { status: 500 })],
    ["stations not a list", (page) => { page.answers.stations = { stations: [] }; }, "Unexpected /stations response"],
    ["no stations", (page) => { page.answers.stations = []; }, "No stations found"],
    ["now-playing entry without station", (page) => { page.answers.nowPlaying = [{ now_playing: null }]; }],
    ["malformed station entry", (page) => { page.answers.stations = [null]; }],
  ];
  for (const [name, breakIt, message] of cases) {
    const page = dataPage();
    breakIt(page);
    assert.equal(await page.dm.fetchAll(), false, name);
    assert.deepEqual(plain(page.dm.stations.map((s) => s.id)), [2, 4, 5, 6], name);
    const failure = page.logs.find((e) => e.level === "error" && e.args[0] === "[DataManager] Load Failed:");
    assert.ok(failure, name);
    if (message) assert.equal(failure.args[1].message, message, name);
  }
  // a later failing load keeps the stations it has
  const page = dataPage();
  await page.dm.fetchAll();
  page.http.fail(NOWPLAYING);
  assert.equal(await page.dm.fetchAll(), false);
  assert.deepEqual(plain(page.dm.stations.map((s) => s.id)), [2, 4, 7]);
});

test("refreshStations: same ids, names and addresses change nothing, a shortcode included", async () => {
  const page = dataPage();
  await page.dm.fetchAll();
  const before = page.dm.stations;
  const renamedCode = fixture("zentrova-stations.json");
  renamedCode[0].shortcode = "other_code";
  page.answers.stations = renamedCode;
  assert.equal(await page.dm.refreshStations(), false);
  assert.equal(page.dm.stations, before);
  assert.deepEqual(page.logged("log", "[DataManager] Station list changed"), []);
});

test("refreshStations: a renamed station replaces the list, songs stay, pending switches go", async () => {
  const page = dataPage();
  await page.dm.fetchAll();
  const songs = page.dm.stations.map((s) => s.nowPlaying);
  page.dm.stations[0].pending = { showAt: NOW + 5 };
  const renamed = fixture("zentrova-stations.json");
  renamed[1].name = "ZENTROVA Hauptkanal"; // id 2
  renamed.push(station(3));
  page.answers.stations = renamed;
  assert.equal(await page.dm.refreshStations(), true);
  const stations = page.dm.stations;
  assert.deepEqual(plain(stations.map((s) => [s.id, s.shortName])),
    [[2, "Hauptkanal"], [3, "S3"], [4, "80s"], [7, "Moxlo"]]);
  assert.equal(stations[0].nowPlaying, songs[0]);
  assert.equal(stations[2].nowPlaying, songs[1]);
  assert.deepEqual(plain(stations[1].nowPlaying), { title: "Zentrova", artist: "Radio", art: null });
  assert.deepEqual(plain(stations[1].history), []);
  // the station without listen_url and mounts keeps its known address
  assert.equal(stations[3].url, "https://127.0.0.1:8443/listen/zentrova_moxlo/radio.mp3");
  assert.ok(stations.every((s) => !s.pending));
  assert.deepEqual(page.logged("log", "[DataManager] Station list changed"), ["[DataManager] Station list changed"]);
});

test("refreshStations: failures leave the list unchanged", async () => {
  const cases = [
    ["rejected", (page) => page.http.fail(STATIONS), true],
    ["status 500", (page) => page.http.on(STATIONS, { status: 500 }), true],
    ["empty list", (page) => { page.answers.stations = []; }, false],
    ["not a list", (page) => { page.answers.stations = "<html>"; }, false],
  ];
  for (const [name, breakIt, warns] of cases) {
    const page = dataPage();
    await page.dm.fetchAll();
    const before = page.dm.stations;
    breakIt(page);
    assert.equal(await page.dm.refreshStations(), false, name);
    assert.equal(page.dm.stations, before, name);
    assert.equal(page.logged("warn", "[DataManager] Station refresh failed:").length, warns ? 1 : 0, name);
  }
});

test("refresh after a failed first load replaces the fallback stations", async () => {
  const page = dataPage();
  page.http.fail(STATIONS);
  await page.dm.fetchAll();
  page.http.on(STATIONS, () => ({ data: [station(2, "ZENTROVA Radio"), station(9)] }));
  assert.equal(await page.dm.refreshStations(), true);
  assert.deepEqual(plain(page.dm.stations.map((s) => s.id)), [2, 9]);
  assert.equal(page.dm.stations[0].nowPlaying.title, "Demo Mode (Main)", "songs of shared ids stay");
});

test("updateMetadata: a new song on a station that does not play switches at the poll", async () => {
  const page = dataPage({ stations: [station(1), station(2)], nowPlaying: [entry(1), entry(2)] });
  await page.dm.fetchAll();
  page.set("radioPlayer", fakePlayer(2, 6));
  page.answers.nowPlaying = [entry(1, { songId: "new-1", playedAt: NOW - 2 })];
  await page.dm.updateMetadata();
  const [one, two] = page.dm.stations;
  assert.equal(one.nowPlaying.id, "new-1");
  assert.equal(one.pending, null);
  assert.equal(two.nowPlaying.id, "song-2", "a station without an entry keeps its song");
});

test("updateMetadata: a start time ahead of the local clock waits until then", async () => {
  const page = dataPage({ stations: [station(1)], nowPlaying: [entry(1)] });
  await page.dm.fetchAll();
  page.dm.armTimers();
  page.answers.nowPlaying = [entry(1, { songId: "early", playedAt: NOW + 3, elapsed: -3 })];
  await page.dm.updateMetadata();
  assert.equal(page.dm.stations[0].nowPlaying.id, "song-1");
  assert.equal(page.dm.stations[0].pending.showAt, NOW + 3);
  await page.tick(2500);
  assert.equal(page.dm.stations[0].nowPlaying.id, "song-1");
  await page.tick(500);
  assert.equal(page.dm.stations[0].nowPlaying.id, "early");
});

test("pending switch: with a lag of 6 s a song that started 2 s ago shows about 4 s after the poll", async () => {
  const page = dataPage({ stations: [station(1), station(2)], nowPlaying: [entry(1), entry(2)] });
  await page.dm.fetchAll();
  page.set("radioPlayer", fakePlayer(1, 6));
  page.dm.armTimers();
  const next = { id: "n2", title: "After", artist: "Someone" };
  page.answers.nowPlaying = [entry(1, { songId: "new-1", title: "New", playedAt: NOW - 2, next }), entry(2)];
  await page.dm.updateMetadata();
  const radio = page.dm.stations[0];
  assert.equal(radio.nowPlaying.id, "song-1", "the shown texts stay at the poll");
  assert.equal(radio.pending.showAt, NOW + 4);
  assert.equal(radio.pending.nextPlaying.id, "n2");
  const refreshesAtPoll = page.screenRefreshes;
  await page.tick(3500);
  assert.equal(radio.nowPlaying.id, "song-1");
  await page.tick(500);
  assert.equal(radio.nowPlaying.id, "new-1");
  assert.equal(radio.nextPlaying.id, "n2");
  assert.equal(radio.pending, null);
  assert.equal(page.screenRefreshes, refreshesAtPoll + 1, "one refresh when the switch is applied");
  await page.tick(2000);
  assert.equal(page.screenRefreshes, refreshesAtPoll + 1, "nothing more to apply");
});

test("updateMetadata: a later poll replaces or clears the pending switch", async () => {
  const page = dataPage({ stations: [station(1)], nowPlaying: [entry(1)] });
  await page.dm.fetchAll();
  page.set("radioPlayer", fakePlayer(1, 6));
  page.answers.nowPlaying = [entry(1, { songId: "a", playedAt: NOW - 1 })];
  await page.dm.updateMetadata();
  page.answers.nowPlaying = [entry(1, { songId: "b", playedAt: NOW })];
  await page.dm.updateMetadata();
  assert.equal(page.dm.stations[0].pending.nowPlaying.id, "b");
  // the server goes back to the song shown: no change, applied at once although the lag
  // would put its start ahead, pending cleared
  page.answers.nowPlaying = [entry(1, { playedAt: NOW - 2, duration: 300, history: [{ played_at: 5, song: { title: "H" } }] })];
  await page.dm.updateMetadata();
  const radio = page.dm.stations[0];
  assert.equal(radio.pending, null);
  assert.equal(radio.nowPlaying.endsAt, NOW + 298, "new times replace the old ones");
  assert.deepEqual(plain(radio.history), [{ title: "H", played_at: 5 }]);
});

test("updateMetadata failures change nothing; the later of two entries for one station counts", async () => {
  const page = dataPage({ stations: [station(1)], nowPlaying: [entry(1)] });
  await page.dm.fetchAll();
  page.dm.stations[0].pending = { showAt: NOW + 100, nowPlaying: { id: "p" } };
  const before = plain(page.dm.stations);
  page.http.fail(NOWPLAYING);
  await page.dm.updateMetadata();
  page.http.on(NOWPLAYING, { data: { not: "a list" } });
  await page.dm.updateMetadata();
  page.http.on(NOWPLAYING, { data: [{ now_playing: null }] });
  await page.dm.updateMetadata();
  assert.deepEqual(plain(page.dm.stations), before);
  const failures = page.logs.filter((e) => e.args[0] === "[DataManager] Metadata Update Failed:");
  assert.equal(failures.length, 3);
  assert.equal(failures[1].args[1].message, "Unexpected /nowplaying response");

  page.http.on(NOWPLAYING, { data: [entry(1, { songId: "first" }), entry(1, { songId: "second" })] });
  await page.dm.updateMetadata();
  assert.equal(page.dm.stations[0].nowPlaying.id, "second");
});

test("songEndsAt and the lookups", async () => {
  const page = dataPage();
  await page.dm.fetchAll();
  const cases = [[2, NOW + 180], [4, NOW + 140], [7, null], [99, null], ["2", null]];
  for (const [id, expected] of cases) assert.equal(page.dm.songEndsAt(id), expected, String(id));
  assert.equal(page.dm.getStationById(4).name, "ZENTROVA 80s");
  assert.equal(page.dm.getStationById("4"), undefined, "ids compare strictly");
  assert.equal(page.dm.getActiveStation(), undefined);
  page.dm.activeStationId = 7;
  assert.equal(page.dm.getActiveStation().id, 7);
});

test("end-of-song wait", () => {
  const page = createPage();
  const wait = page.eval("DataManager.endOfSongWait");
  const cases = [
    ["4 s ahead", 4000, 5500],
    ["1 s past", -1000, 500],
    ["1.5 s past", -1500, 3000],
    ["5 s past", -5000, 3000],
    ["21.4 s past", -21400, 3000],
    ["25 s past", -25000, null],
    ["8.4 s ahead", 8400, 9900],
    ["9 s ahead", 9000, null],
  ];
  for (const [name, endsIn, expected] of cases) {
    assert.equal(wait((START_MS + endsIn) / 1000, START_MS), expected, name);
  }
  for (const none of [null, undefined, 0]) assert.equal(wait(none, START_MS), null);
});

test("regular poll every 10 s refreshes the screen and times the poll to the end of the song", async () => {
  const page = dataPage({ stations: [station(1), station(2)],
    nowPlaying: [entry(1, { playedAt: NOW - 100, duration: 112 }), entry(2, { playedAt: NOW - 10, duration: 200 })] });
  await page.dm.fetchAll();
  page.dm.activeStationId = 1;
  page.dm.armTimers();
  page.dm.armTimers(); // a second arming does nothing
  const polls = () => page.http.to(NOWPLAYING).length;
  assert.equal(polls(), 1, "nothing runs at arming");
  await page.tick(9999);
  assert.equal(polls(), 1);
  await page.tick(1);
  assert.equal(polls(), 2);
  assert.equal(page.screenRefreshes, 1);
  // station 1 ends 2 s after this poll: the end-of-song poll follows 3.5 s later
  await page.tick(3499);
  assert.equal(polls(), 2);
  await page.tick(1);
  assert.equal(polls(), 3);
  // its song is now 1.5 s past and the server still reports it: another poll after 3 s
  await page.tick(3000);
  assert.equal(polls(), 4);
  // 4.5 s past now: the next one is armed 3 s ahead, and only that one
  assert.deepEqual(plain(page.clock.pending().filter((t) => t.every === 0).map((t) => t.in)), [3000]);
});

test("the end-of-song station is the playing station, else the active one", async () => {
  const page = dataPage({ stations: [station(1), station(2)],
    nowPlaying: [entry(1, { playedAt: NOW - 10, duration: 300 }), entry(2, { playedAt: NOW - 100, duration: 102 })] });
  await page.dm.fetchAll();
  page.dm.activeStationId = 1;
  page.set("radioPlayer", fakePlayer(2, 0));
  await page.dm.poll();
  assert.deepEqual(page.clock.pending().map((t) => t.in), [3500], "armed for station 2");
  page.set("radioPlayer", { ...fakePlayer(2, 0), isPlaying: false });
  await page.dm.poll();
  assert.deepEqual(page.clock.pending(), [], "station 1 ends far ahead: none armed, the old one cancelled");
});

test("a failed poll still refreshes and arms the end-of-song poll from the old end time", async () => {
  const page = dataPage({ stations: [station(1)], nowPlaying: [entry(1, { playedAt: NOW - 100, duration: 104 })] });
  await page.dm.fetchAll();
  page.dm.activeStationId = 1;
  page.http.fail(NOWPLAYING);
  await page.dm.poll();
  assert.equal(page.screenRefreshes, 1);
  assert.deepEqual(page.clock.pending().map((t) => t.in), [5500]);
});

// A fake channel hub and dial that record how the station refresh re-tunes them.
function fakeHubAndTuner(page, tunedId) {
  const calls = [];
  const fakeHub = {
    bands: { fm: [], am: [{ id: "am-a1", band: "am" }] },
    tunedId,
    get tuned() {
      return [...this.bands.fm, ...this.bands.am].find((c) => String(c.id) === String(this.tunedId)) || null;
    },
    setBand(band, channels) { calls.push(["setBand", band, channels.map((c) => c.id)]); this.bands[band] = channels; },
    tune(id) { calls.push(["tune", id]); const found = [...this.bands.fm, ...this.bands.am].some((c) => String(c.id) === String(id)); if (found) this.tunedId = id; return found; },
  };
  const fakeTuner = {
    setChannels: (band, channels) => calls.push(["setChannels", band, channels.map((c) => c.id)]),
    tuneTo: (id, animate) => calls.push(["tuneTo", id, animate]),
  };
  if (page.eval("typeof RadioChannel") === "undefined") {
    page.window.RadioChannel = { fromStations: (list) => list.map((s) => ({ id: s.id, band: "fm" })) };
  }
  page.set("hub", fakeHub);
  page.set("tuner", fakeTuner);
  return calls;
}

test("station refresh re-tunes: the active station removed gives the lowest id and moves the dial", async () => {
  const page = dataPage({ stations: [station(3), station(5)], nowPlaying: [entry(3), entry(5)] });
  await page.dm.fetchAll();
  page.dm.activeStationId = 5;
  const calls = fakeHubAndTuner(page, 5);
  page.dm.armTimers();
  page.answers.stations = [station(3), station(4)];
  const pollsBefore = page.http.to(NOWPLAYING).length;
  await page.tick(5 * 60 * 1000);
  assert.equal(page.dm.activeStationId, 3);
  assert.deepEqual(calls, [
    ["setBand", "fm", [3, 4]],
    ["tune", 3],
    ["setChannels", "fm", [3, 4]],
    ["tuneTo", 3, false],
  ]);
  assert.ok(page.http.to(NOWPLAYING).length > pollsBefore, "a poll follows the refresh");
});

test("station refresh re-tunes: an AM channel that was tuned stays tuned", async () => {
  const page = dataPage({ stations: [station(3), station(5)], nowPlaying: [entry(3), entry(5)] });
  await page.dm.fetchAll();
  page.dm.activeStationId = 5;
  const calls = fakeHubAndTuner(page, "am-a1");
  page.answers.stations = [station(3)];
  await page.dm.refreshAndRetune();
  assert.equal(page.dm.activeStationId, 3);
  assert.deepEqual(calls, [["setBand", "fm", [3]], ["tune", "am-a1"], ["setChannels", "fm", [3]]]);
  assert.equal(page.screenRefreshes, 1);
});

test("station refresh on visibility: runs when the page becomes visible, not when hidden", async () => {
  const page = dataPage({ stations: [station(3)], nowPlaying: [entry(3)] });
  await page.dm.fetchAll();
  page.dm.armTimers();
  let hidden = true;
  Object.defineProperty(page.document, "hidden", { configurable: true, get: () => hidden });
  page.document.dispatchEvent(new page.window.Event("visibilitychange"));
  await page.settle();
  assert.equal(page.http.to(STATIONS).length, 1);
  hidden = false;
  page.answers.stations = [station(3, "ZENTROVA Neu")];
  page.document.dispatchEvent(new page.window.Event("visibilitychange"));
  await page.settle();
  assert.equal(page.http.to(STATIONS).length, 2);
  assert.equal(page.dm.stations[0].name, "ZENTROVA Neu");
  assert.equal(page.dm.activeStationId, 3, "no hub or dial yet: only the data changes");
  assert.equal(page.screenRefreshes, 1);
});

// Station answers of which no entry has a numeric id.
const UNUSABLE_STATION_ANSWERS = [
  ["ids as text", [{ ...station(2), id: "2" }, { ...station(4), id: "4" }]],
  ["ids null", [station(null), { ...station(5), id: null }]],
  ["ids missing", [{ name: "ZENTROVA Ohne", shortcode: "zentrova_ohne", listen_url: "https://127.0.0.1:8443/o.mp3" }]],
  ["mixed, nothing usable", [{ ...station(2), id: "2" }, station(null), { name: "No Id" }, null, "text", 4]],
];

test("a first station answer without a usable entry gives the fallback stations", async () => {
  for (const [name, answer] of UNUSABLE_STATION_ANSWERS) {
    const page = appPage();
    serveAll(page);
    page.http.on(STATIONS, { data: answer });
    await started(page);
    assert.deepEqual(page.plain("dataManager.stations.map((s) => s.id)"), [2, 4, 5, 6], name);
    const failure = page.logs.find((e) => e.args[0] === "[DataManager] Load Failed:");
    assert.equal(failure && failure.args[1].message, "No stations found", name);
    assert.equal(page.document.getElementById("status-pill").textContent, "Offline - Demo-Daten", name);
    assert.equal(page.eval("hub.tuned.nowPlaying.title"), "Demo Mode (Main)", name);
  }
});

test("a station refresh without a usable entry leaves the list, the channels and the play button as they were", async () => {
  for (const [name, answer] of UNUSABLE_STATION_ANSWERS) {
    const page = appPage();
    serveAll(page);
    await started(page);
    const before = page.eval("dataManager.stations");
    const fm = page.eval("hub.bands.fm");
    page.http.on(STATIONS, { data: answer });
    await page.tick(5 * 60 * 1000);
    assert.equal(page.http.to(STATIONS).length, 2, name);
    assert.equal(page.eval("dataManager.stations"), before, name);
    assert.equal(page.eval("hub.bands.fm"), fm, name);
    assert.deepEqual(page.logged("warn", "[DataManager] Station refresh failed"), [], name);
    assert.equal(page.eval("hub.tuned.nowPlaying.title"), "Aluko River", name);
    page.document.getElementById("play-pause-btn").click();
    assert.equal(page.eval("radioPlayer.isPlaying"), true, name);
    assert.equal(page.eval("radioPlayer.currentStationId"), 2, name);
  }
});
