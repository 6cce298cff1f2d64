"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { plain } = require("./harness");
const { radioPage, stationRecord } = require("./playback-page");

// Station ids in ascending order (the data layer's order); the dial order is 3, 2, 1.
const STATIONS = [
  stationRecord(1, "zentrova_moxlo"), // 107.1
  stationRecord(2, "zentrova_rock"), // 92.3
  stationRecord(3, "zentrova_radio"), // 88.6
];

// The page with a hub holding the FM channels of `stations` and the AM channels of the
// fixture; with `dial`, also the tuner.
async function hubPage(stations = STATIONS, { dial = false } = {}) {
  const page = radioPage(stations);
  await page.eval("Settings.load()");
  page.eval(`hub = new ChannelHub();
    hub.setBand("fm", RadioChannel.fromStations(dataManager.stations));
    hub.setBand("am", amBandChannels());`);
  if (dial) {
    page.eval(`tuner = new Tuner(() => {}, () => {});
      tuner.setChannels("fm", hub.bands.fm); tuner.setChannels("am", hub.bands.am);`);
  }
  page.hub = page.eval("hub");
  page.heard = () => [...page.hub.all()].filter((c) => c.isPlaying).map((c) => c.id);
  return page;
}

function spots(page, stations) {
  page.set("__list", stations);
  return page.plain("RadioChannel.fromStations(__list).map((c) => [c.id, c.mhz])");
}

test("the channel scripts log their loading lines in load order", async () => {
  const page = await hubPage();
  const lines = page.logged("log").filter((line) => /^\[(Channel|RadioChannel|VideoChannel|AmBand|ChannelHub)\]/.test(line));
  assert.deepEqual(lines, ["[Channel] Loading...", "[RadioChannel] Loading...", "[VideoChannel] Loading...",
    "[AmBand] Loading...", "[ChannelHub] Loading..."]);
});

test("FM channels: fixed spots by shortcode, free spots in list order for the others", async () => {
  const page = await hubPage();
  const fixed = Object.keys(page.plain("FM_FREQS")).map((code, i) => stationRecord(10 + i, code));
  assert.deepEqual(spots(page, fixed).map(([, mhz]) => mhz), [88.6, 92.3, 96.0, 99.7, 103.4, 107.1]);
  const mixed = [stationRecord(4, "new_a"), stationRecord(5, "zentrova_rock"), stationRecord(6, "new_b")];
  assert.deepEqual(spots(page, mixed), [[4, 89.5], [5, 92.3], [6, 91.8]]);
  const nine = Array.from({ length: 9 }, (_, k) => stationRecord(20 + k, `free_${k}`));
  assert.deepEqual(spots(page, nine).map(([, mhz]) => mhz),
    [89.5, 91.8, 94.1, 96.4, 98.7, 101.0, 103.3, 105.6, 107.9]);
  const channel = page.eval("RadioChannel.fromStations([dataManager.stations[1]])[0]");
  assert.deepEqual([channel.id, channel.band, channel.name, channel.shortName, channel.shortcode],
    [2, "fm", "ZENTROVA S2", "S2", "zentrova_rock"]);
});

test("beyond nine free spots: the lowest step half a MHz from all others, else off the dial", async () => {
  const page = await hubPage();
  const fixed = Object.keys(page.plain("FM_FREQS")).map((code, i) => stationRecord(10 + i, code));
  const free = Array.from({ length: 12 }, (_, k) => stationRecord(20 + k, `free_${k}`));
  assert.deepEqual(spots(page, [...fixed, ...free]).slice(15).map(([, mhz]) => mhz), [87.5, 88.0, 90.0]);
  assert.deepEqual(page.logged("warn"), []);

  const crowd = Array.from({ length: 60 }, (_, k) => stationRecord(100 + k, `crowd_${k}`));
  const placed = spots(page, [...fixed, ...crowd]).map(([, mhz]) => mhz);
  const onDial = placed.filter((mhz) => mhz !== null);
  const off = placed.filter((mhz) => mhz === null).length;
  assert.ok(off > 0 && onDial.length > 15, `${onDial.length} on the dial, ${off} off`);
  assert.equal(page.logged("warn", "[RadioChannel] No free FM spot").length, off);
  const extra = onDial.slice(15);
  for (const mhz of extra) {
    assert.ok(mhz >= 87.5 && mhz <= 108, `${mhz} within the band`);
    assert.ok(onDial.every((other) => other === mhz || Math.abs(other - mhz) >= 0.5 - 1e-9), `${mhz} spaced`);
  }
  assert.ok(placed.slice(15 + extra.length).every((mhz) => mhz === null), "once full, the rest stay off");
});

test("get compares ids as text; tuned falls back to the first FM channel", async () => {
  const page = await hubPage([stationRecord(5, "zentrova_radio"), stationRecord(7, "zentrova_rock")]);
  const cases = [[5, 5], ["5", 5], ["am-a2", "am-a2"], ["6", null], [null, null], [undefined, null]];
  for (const [id, found] of cases) {
    const channel = page.hub.get(id);
    assert.equal(channel ? channel.id : null, found, String(id));
  }
  assert.equal(page.hub.tuned.id, 5);
  page.hub.tunedId = 99;
  assert.equal(page.hub.tuned.id, 5);
  assert.deepEqual([...page.hub.all()].map((c) => c.id), [5, 7, "am-a1", "am-a2", "am-a3"]);
  assert.equal(new (page.eval("ChannelHub"))().tuned, null);
});

test("an FM channel reads its station from the data layer at every read", async () => {
  const page = await hubPage();
  const channel = page.hub.get(2);
  assert.equal(channel.nowPlaying.title, "Title 2");
  assert.equal(channel.nextPlaying.title, "Next 2");
  page.eval("dataManager").stations = [stationRecord(2, "zentrova_radio", {
    nowPlaying: { title: "New", artist: "Band" }, history: [{ title: "Old", artist: "Band", played_at: 5 }] })];
  assert.equal(channel.nowPlaying.title, "New");
  assert.equal(channel.history.length, 1);
  assert.equal(channel.songKey(), "Band|New");
  page.eval("dataManager").stations = [];
  assert.equal(channel.nowPlaying, null);
  assert.equal(channel.nextPlaying, null);
  assert.equal(channel.history.length, 0);
  assert.equal(channel.songKey(), "");
  channel.play();
  assert.equal(page.player.isPlaying, false, "a station that left the list does not play");
  assert.deepEqual([channel.can("like"), channel.can("eq"), channel.can("video"), channel.visual, channel.queue.length],
    [true, true, false, "cover", 0]);
});

test("songKey: the id, else artist|title, else the empty text", async () => {
  const page = await hubPage();
  const channel = page.hub.get(2);
  const cases = [
    [{ id: "abc", title: "T", artist: "A" }, "abc"],
    [{ id: null, title: "T", artist: "A" }, "A|T"],
    [{ title: "T" }, "|T"],
    [null, ""],
  ];
  for (const [song, key] of cases) {
    page.eval("dataManager").stations = [stationRecord(2, "zentrova_radio", { nowPlaying: song })];
    assert.equal(channel.songKey(), key, JSON.stringify(song));
  }
});

test("an FM start clears a pending equalizer and activates it first", async () => {
  const page = await hubPage();
  const order = [];
  page.set("equalizer", { pending: true, activate: () => order.push(["activate", page.player.isPlaying]) });
  const channel = page.hub.get(3);
  channel.play();
  channel.play();
  assert.deepEqual(order, [["activate", false]]);
  assert.equal(page.eval("equalizer.pending"), false);
  assert.equal(page.player.currentStationId, 3);
  assert.equal(channel.isPlaying, true);
  channel.stop();
  assert.equal(page.player.isPlaying, false);
  const pauses = () => page.fakeMedia.ops(page.player.audio).filter((op) => op === "pause").length;
  assert.equal(pauses(), 1);
  page.hub.get(2).stop();
  assert.equal(pauses(), 1, "the stop of a channel that does not play does nothing");
});

test("FM media and prefetch go to the media provider with the song key", async () => {
  const page = await hubPage([stationRecord(2, "zentrova_radio", {
    nowPlaying: { id: "s1", title: "T", artist: "A", art: "https://127.0.0.1:8443/s1.jpg" } })]);
  const calls = [];
  page.eval("dataManager").mediaProvider = {
    getMedia: async (key, art) => { calls.push(["getMedia", key, art]); return { album_cover: "c" }; },
    preloadQueue: (songs, limit) => calls.push(["preloadQueue", [...songs].map((s) => s.id), limit]),
  };
  const channel = page.hub.get(2);
  assert.deepEqual(await channel.media(), { album_cover: "c" });
  channel.prefetch();
  assert.deepEqual(calls, [["getMedia", "s1", "https://127.0.0.1:8443/s1.jpg"], ["preloadQueue", ["next-2"], 7]]);
  page.eval("dataManager").stations = [stationRecord(2, "zentrova_radio", { nowPlaying: null, nextPlaying: null })];
  assert.equal(await channel.media(), null);
  channel.prefetch();
  assert.equal(calls.length, 2);
});

test("FM band information: https pictures only, photos before banners, gallery without the hero", async () => {
  const H = (n) => `https://127.0.0.1:8444/p/${n}.jpg`;
  const cases = [
    ["banner only", { artist: "Band", artist_banners: ["http://x/b.jpg", H("b")], band_info: "<p>x</p>" },
      { name: "Band", hero: H("b"), heroKind: "banner", gallery: [], html: "<p>x</p>" }],
    ["photos, deduplicated", { artist_images: [H(1), H(2), H(1), "ftp://x"], artist_image: H(3), artist_banners: [H("b")] },
      { name: "Artist 2", hero: H(1), heroKind: "photo", gallery: [H(2), H(3)], html: "" }],
    ["many photos", { artist_images: Array.from({ length: 12 }, (_, i) => H(i)) },
      { name: "Artist 2", hero: H(0), heroKind: "photo", gallery: Array.from({ length: 8 }, (_, i) => H(i + 1)), html: "" }],
    ["nothing", null, { name: "Artist 2", hero: "", heroKind: "banner", gallery: [], html: "" }],
    ["a failure", new Error("down"), { name: "Artist 2", hero: "", heroKind: "banner", gallery: [], html: "" }],
  ];
  for (const [name, record, expected] of cases) {
    const page = await hubPage();
    page.eval("dataManager").mediaProvider = {
      getMedia: async () => { if (record instanceof Error) throw record; return record; },
    };
    assert.deepEqual(plain(await page.hub.get(2).info()), {
      eyebrow: "Bandinfo", ...expected, empty: "Zu dieser Band haben wir noch keine Infos." }, name);
  }
});

test("tune: the first tune starts nothing; every FM tune writes zr_station, AM tunes do not", async () => {
  const page = await hubPage();
  assert.equal(page.hub.tune("3"), true);
  assert.equal(page.hub.tunedId, 3, "the channel's own id");
  assert.equal(page.eval("dataManager.activeStationId"), 3);
  assert.equal(page.hub.tune(3), true);
  assert.equal(page.hub.tune("am-a1"), true);
  assert.equal(page.hub.tune("nope"), false);
  assert.equal(page.hub.tunedId, "am-a1");
  assert.equal(page.eval("dataManager.activeStationId"), 3);
  await page.settle();
  assert.deepEqual(page.prefs.callsOf("set").filter((c) => c.key === "zr_station").map((c) => c.value), ["3", "3"]);
  assert.deepEqual(page.heard(), []);
  assert.equal(page.hub.lastPlayed, null);
});

test("the band rule: a tune across bands takes the sound along, within a band it does not", async () => {
  const cases = [
    // [tuned first, playing, tuned next, heard after]
    [2, 2, "am-a1", ["am-a1"]],
    [2, 2, 3, [2]],
    ["am-a1", "am-a1", 3, [3]],
    ["am-a1", "am-a1", "am-a2", ["am-a1"]],
    [2, null, "am-a1", []],
    // the playing channel is already on the new band
    ["am-a1", 2, 3, [2]],
  ];
  for (const [first, playing, next, heard] of cases) {
    const page = await hubPage();
    page.hub.tune(first);
    if (playing !== null) page.hub.play(page.hub.get(playing));
    page.hub.tune(next);
    assert.deepEqual(page.heard(), heard, JSON.stringify([first, playing, next]));
  }
});

test("toggleTuned stops the tuned channel or switches to it; play keeps one channel heard", async () => {
  const page = await hubPage();
  page.hub.tune(2);
  page.hub.toggleTuned();
  assert.deepEqual(page.heard(), [2]);
  page.hub.toggleTuned();
  assert.deepEqual(page.heard(), []);
  page.hub.play(page.hub.get("am-a2"));
  page.hub.toggleTuned();
  assert.deepEqual(page.heard(), [2]);
  assert.equal(page.eval("VideoStage.owner"), null);
  page.hub.tune(3);
  assert.deepEqual(page.heard(), [2], "the play button switches, not the dial");
  page.hub.toggleTuned();
  assert.deepEqual(page.heard(), [3]);
  assert.equal(page.hub.lastPlayed.id, 3);
});

test("resume plays the last played channel on the tuned band, else the tuned one", async () => {
  const cases = [
    // [played before (then stopped), tuned, resumed]
    ["am-a1", 2, 2],
    [3, 2, 3],
    ["am-a1", "am-a3", "am-a1"],
    [null, "am-a2", "am-a2"],
  ];
  for (const [played, tuned, resumed] of cases) {
    const page = await hubPage();
    if (played !== null) {
      page.hub.play(page.hub.get(played));
      page.hub.stopAll();
    }
    page.hub.tune(tuned);
    page.hub.resume();
    assert.deepEqual(page.heard(), [resumed], JSON.stringify([played, tuned]));
  }
});

test("resume after a refresh: a rebuilt channel stands for the last played, a vanished one does not", async () => {
  const page = await hubPage();
  page.hub.tune(2);
  page.hub.play(page.hub.get(3));
  page.hub.stopAll();
  page.eval('hub.setBand("fm", RadioChannel.fromStations(dataManager.stations))');
  page.hub.resume();
  assert.deepEqual(page.heard(), [3]);
  page.hub.stopAll();
  page.eval("dataManager").stations = STATIONS.filter((s) => s.id !== 3);
  page.eval('hub.setBand("fm", RadioChannel.fromStations(dataManager.stations))');
  page.hub.resume();
  assert.deepEqual(page.heard(), [2]);
});

test("stopAll stops every channel and a player whose station left the list", async () => {
  const page = await hubPage();
  page.hub.play(page.hub.get(2));
  page.hub.stopAll();
  assert.deepEqual(page.heard(), []);
  page.hub.play(page.hub.get(1));
  page.eval("dataManager").stations = STATIONS.filter((s) => s.id !== 1);
  page.eval('hub.setBand("fm", RadioChannel.fromStations(dataManager.stations))');
  assert.equal(page.player.isPlaying, true);
  assert.deepEqual(page.heard(), [], "no channel stands for it");
  page.hub.stopAll();
  assert.equal(page.player.isPlaying, false);
});

test("selectStation tunes the hub, moves the dial with animation and refreshes", async () => {
  const page = await hubPage(STATIONS, { dial: true });
  const tuner = page.eval("tuner");
  page.eval("selectStation('nope')");
  assert.equal(page.refreshes, 0);
  page.eval("selectStation('2')");
  assert.equal(page.hub.tunedId, 2);
  assert.equal(tuner.tunedId, 2);
  assert.equal(tuner.target, 92.3, "animated");
  assert.equal(page.refreshes, 1);
  await page.tick(2000);
  assert.equal(tuner.freq, 92.3);
  assert.equal(tuner.root.classList.contains("peek"), false, "a move by selectStation does not peek");
  page.eval("selectStation('am-a2')");
  assert.equal(tuner.band, "am");
  await page.tick(2000);
  assert.equal(tuner.freq, 900);
});

test("stepStation walks the dial order, wrapping at both ends", async () => {
  const page = await hubPage(STATIONS, { dial: true });
  page.hub.tune(2);
  const walk = (dir, times) => Array.from({ length: times }, () => {
    page.eval(`stepStation(${dir})`);
    return page.hub.tunedId;
  });
  assert.deepEqual(walk(1, 4), [1, 3, 2, 1]);
  assert.deepEqual(walk(-1, 4), [2, 3, 1, 2]);
  page.hub.tune("am-a3");
  assert.deepEqual(walk(1, 2), ["am-a1", "am-a2"]);
  assert.deepEqual(page.heard(), [], "nothing plays: it only tunes");
  assert.equal(page.eval("tuner.tunedId"), "am-a2");

  // without a dial: the hub's list order
  const bare = await hubPage();
  bare.hub.tune(2);
  bare.eval("stepStation(1)");
  assert.equal(bare.hub.tunedId, 3);
});

test("stepStation while something plays plays the new channel; a band of one does nothing", async () => {
  const page = await hubPage(STATIONS, { dial: true });
  page.hub.tune(2);
  page.hub.play(page.hub.get(2));
  const before = page.refreshes;
  page.eval("stepStation(1)");
  assert.deepEqual(page.heard(), [1]);
  assert.ok(page.refreshes > before);
  page.hub.tune("am-a1");
  assert.deepEqual(page.heard(), ["am-a1"]);
  page.eval("stepStation(-1)");
  assert.deepEqual(page.heard(), ["am-a3"]);

  const lone = await hubPage([stationRecord(2, "zentrova_radio")], { dial: true });
  lone.hub.tune(2);
  lone.eval("stepStation(1)");
  assert.equal(lone.hub.tunedId, 2);
  assert.equal(lone.refreshes, 0);
});
