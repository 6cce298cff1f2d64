"use strict";
// A week of the main page in its hidden window: the whole app, started with its real scripts in
// their real order, plays one station of a five-station set while the fake clock runs through
// seven days of polls, end-of-song polls, pending checks, station refreshes, cover lookups and
// picture loads, with the history and band sheets left open and a like pressed every 15 minutes.
// After a warm-up day and at the end (each after a full collection) it measures what the page
// holds and asserts that it stays bounded. Run with `node --expose-gc --no-flush-bytecode` (see
// CMakeLists.txt); ZR_SOAK_DAYS shortens the run for a quick look (the heap is then reported,
// not checked: the margin is chosen for a week).
const test = require("node:test");
const v8 = require("node:v8");
const assert = require("node:assert/strict");
const { appPage, started, MUSIC } = require("../page/app-page");
const { serveStationSet, HISTORY_CAP } = require("./station-set");
const { trackListeners, drainRecords, blobAccount, timerAccount, watchEndOfSongPoll, heapAfterCollection } =
  require("./probe");

const MINUTE = 60 * 1000;
const DAY = 24 * 60 * MINUTE;
const STEP = 15 * MINUTE;
const DAYS = Number(process.env.ZR_SOAK_DAYS) || 7;
const LIKE_MAX = 500;
const DEBUG_MAX = 500;
const CACHE_MAX = 300;
// Intervals of the data manager (pending check, poll, refresh) and the radio player's stall
// watch (1 s, while a station plays); the cover slideshow adds one of 8 s while a song has
// several pictures.
const INTERVALS = [500, 1000, 10000, 300000];
const SLIDESHOW_MS = 8000;
// Heap that day 7 may hold above day 1: code that V8 compiles and optimises as more of the page
// runs adds about 1.2 MiB in these days. A leak of one small object per poll (about 62,000 polls
// in six days) adds about 2.5 MiB more; the test measures it and checks the margin against it.
const HEAP_MARGIN = 2 * 1024 * 1024;
// Lines that must never appear: the page's own failures, not those of the unknown songs.
const FAILURE_LINES = ["Media Fetch Error:", "[DataManager] Poll failed:", "[DataManager] Metadata Update Failed:",
  "[DataManager] Station refresh failed:", "[Bootstrapper] Failed:", "CRITICAL INIT ERROR:"];
const WATCHED = [...FAILURE_LINES, "[DataManager] Station list changed", "[App] On air:", "[ImageCache] Expired:"];
const RENAMED = ["ZENTROVA Brit", "ZENTROVA Britpop"];
const GALLERY_MAX = 8;

function imageStoreSize(imageCache) {
  return new Promise((resolve) => {
    const request = imageCache.db.transaction("images").objectStore("images").count();
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(-1);
  });
}

async function startSoak() {
  let listeners = null;
  const page = appPage({ beforeScripts: (p) => { listeners = trackListeners(p.window, p.document); } });
  const set = serveStationSet(page);
  page.http.on(`${MUSIC}/like`, { status: 200, data: { ok: true } });
  page.ready();
  await started(page);
  const endOfSong = watchEndOfSongPoll(page);
  const app = page.eval("({ dataManager, likeStore, hub, radioPlayer, imageCache: window.imageCache })");
  const staticImgs = page.document.querySelectorAll("img, video").length;
  const click = (id) => page.document.getElementById(id).click();
  // The listener presses play; the stream starts and reports it, and plays on: its media time
  // follows the clock, 4.5 s buffered ahead of it.
  click("play-pause-btn");
  const audio = app.radioPlayer.audio;
  const playingSince = page.clock.now;
  const mediaTime = () => (page.clock.now - playingSince) / 1000;
  Object.defineProperty(audio, "currentTime", { configurable: true, get: mediaTime });
  page.fakeMedia.buffer(audio, () => ({ length: 1, start: () => 0, end: () => mediaTime() + 4.5 }));
  page.fakeMedia.fire(audio, "playing");
  click("history-toggle-btn");
  click("band-info-btn");
  await page.tick(10 * 1000);
  return { page, set, app, listeners, endOfSong, staticImgs, totals: { watchedLines: WATCHED },
    maxima: { timeouts: 0, imgs: 0 } };
}

// Checks of every step: bounds that must hold at any moment, not only at the measures.
function checkStep(soak, label) {
  const { page, app, maxima } = soak;
  const timers = timerAccount(page.clock);
  assert.deepEqual(timers.intervals.filter((every) => every !== SLIDESHOW_MS), INTERVALS,
    `${label}: the data manager's intervals, none added`);
  assert.ok(timers.intervals.length - INTERVALS.length <= 1, `${label}: at most one slideshow`);
  maxima.timeouts = Math.max(maxima.timeouts, timers.timeouts);
  assert.ok(timers.timeouts <= 12, `${label}: ${timers.timeouts} one-shot timers`);
  const debugLines = page.document.getElementById("debug-logs").childElementCount;
  assert.ok(debugLines <= DEBUG_MAX, `${label}: ${debugLines} debug lines`);
  const provider = app.dataManager.mediaProvider;
  assert.ok(provider.cache.size <= CACHE_MAX && provider.inflight.size <= CACHE_MAX, `${label}: metadata cache`);
  assert.ok(app.imageCache.memoryCache.size <= CACHE_MAX, `${label}: memory map`);
  // Pictures: the page's own, the history rows and at most a full band gallery; rows and
  // gallery are replaced, never appended.
  const imgs = page.document.querySelectorAll("img, video").length;
  maxima.imgs = Math.max(maxima.imgs, imgs);
  assert.ok(imgs <= soak.staticImgs + HISTORY_CAP + 2 + GALLERY_MAX, `${label}: ${imgs} pictures`);
  assert.equal(app.radioPlayer.isPlayingStation(1), true, `${label}: station 1 still plays`);
}

async function measure(soak, day) {
  const { page, app, totals } = soak;
  drainRecords(page, totals);
  const heap = await heapAfterCollection(page.settle);
  const provider = app.dataManager.mediaProvider;
  return {
    day,
    heap,
    spaces: Object.fromEntries(v8.getHeapSpaceStatistics().map((space) => [space.space_name.replace("_space", ""),
      space.space_used_size])),
    listeners: soak.listeners.live(),
    debugLines: page.document.getElementById("debug-logs").childElementCount,
    metadataCache: provider.cache.size,
    inflight: provider.inflight.size,
    memoryMap: app.imageCache.memoryCache.size,
    retired: app.imageCache.retired.size,
    imageStore: await imageStoreSize(app.imageCache),
    blobs: blobAccount(page, app.imageCache),
    revoked: totals.revoked,
    timers: timerAccount(page.clock),
    imgs: page.document.querySelectorAll("img, video").length,
    elements: page.document.getElementsByTagName("*").length,
    historyLengths: app.dataManager.stations.map((station) => station.history.length),
    likes: app.likeStore.liked.length,
    storedLikes: JSON.parse(page.prefs.store.get("zr_liked") || "[]").length,
    polls: totals.nowPlayingRequests || 0,
    songsPlayed: soak.set.stations[0].next,
  };
}

// Presses like on the song on air; it is a new song every time.
function pressLike(soak) {
  const { page, app } = soak;
  const song = app.hub.shown.nowPlaying;
  const button = page.document.getElementById("like-btn");
  if (!song || !song.id || button.disabled) return false;
  button.click();
  assert.ok(app.likeStore.isLiked(1, song.id), "liked at once");
  return true;
}

// Heap that one small object kept per poll would add over `polls` polls, measured in the
// page's own realm.
async function perPollLeak(page, polls) {
  page.eval("window.leak = []");
  const before = await heapAfterCollection(page.settle);
  page.eval(`for (let i = 0; i < ${polls}; i += 1) window.leak.push({ at: i })`);
  const after = await heapAfterCollection(page.settle);
  page.eval("window.leak = null");
  return after - before;
}

function checkMeasure(m, label) {
  assert.ok(m.debugLines <= DEBUG_MAX, `${label}: debug lines ${m.debugLines}`);
  assert.ok(m.metadataCache <= CACHE_MAX, `${label}: metadata cache ${m.metadataCache}`);
  assert.ok(m.inflight <= CACHE_MAX, `${label}: in-flight ${m.inflight}`);
  assert.ok(m.memoryMap <= CACHE_MAX, `${label}: memory map ${m.memoryMap}`);
  assert.deepEqual(m.blobs.leaked, [], `${label}: blob addresses neither mapped nor shown must be revoked`);
  assert.deepEqual(m.blobs.mappedRevoked, [], `${label}: the map hands out only valid addresses`);
  assert.deepEqual(m.blobs.shownRevoked, [], `${label}: nothing shows a revoked address`);
  assert.equal(m.blobs.live, m.blobs.mapped + m.blobs.shownOnly, `${label}: every valid address accounted for`);
  assert.equal(m.blobs.made, m.blobs.live + m.revoked, `${label}: made = valid + revoked`);
  assert.deepEqual(m.historyLengths, Array(5).fill(HISTORY_CAP), `${label}: histories capped`);
  assert.ok(m.likes <= LIKE_MAX && m.storedLikes <= LIKE_MAX, `${label}: likes ${m.likes}`);
}

// Least-squares slope of [x, y] points.
function slope(points) {
  const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;
  const mx = mean(points.map(([x]) => x));
  const my = mean(points.map(([, y]) => y));
  const spread = points.reduce((sum, [x]) => sum + (x - mx) ** 2, 0);
  return points.reduce((sum, [x, y]) => sum + (x - mx) * (y - my), 0) / spread;
}

function mib(bytes) {
  return (bytes / 1024 / 1024).toFixed(2) + " MiB";
}

test("a week of the main page holds a bounded amount", { timeout: 15 * MINUTE }, async () => {
  assert.equal(typeof global.gc, "function", "run with node --expose-gc");
  const wallStart = Date.now();
  const soak = await startSoak();
  const { page, app, set } = soak;
  const measures = [];
  let likes = 0;
  for (let day = 1; day <= DAYS; day += 1) {
    // The radio host renames a station once a day: the refresh rebuilds channels and dial.
    set.stations[2].name = RENAMED[day % 2];
    for (let t = 0; t < DAY; t += STEP) {
      await page.tick(STEP);
      checkStep(soak, `day ${day} +${t / MINUTE} min`);
      if (pressLike(soak)) likes += 1;
      drainRecords(page, soak.totals);
    }
    const m = await measure(soak, day);
    measures.push(m);
    checkMeasure(m, `day ${day}`);
    process.stderr.write(`[soak] day ${day}: heap ${mib(m.heap)}, listeners ${m.listeners}, ` +
      `lines ${m.debugLines}, metadata ${m.metadataCache}/${m.inflight}, map ${m.memoryMap}, ` +
      `store ${m.imageStore}, retired ${m.retired}, blobs made ${m.blobs.made} revoked ${m.revoked} live ${m.blobs.live} ` +
      `(shown only ${m.blobs.shownOnly}), timers ${m.timers.intervals.length}+${m.timers.timeouts}, ` +
      `imgs ${m.imgs}, elements ${m.elements}, likes ${m.likes}, polls ${m.polls}, songs ${m.songsPlayed}, ` +
      `${((Date.now() - wallStart) / 1000).toFixed(0)} s\n[soak]   heap spaces ` +
      Object.entries(m.spaces).filter(([, used]) => used > 0).map(([name, used]) => `${name} ${mib(used)}`).join(", ") +
      "\n");
  }

  const first = measures[0];
  const last = measures[measures.length - 1];
  const totals = soak.totals;
  for (const line of FAILURE_LINES) assert.equal(totals[line] || 0, 0, `no "${line}"`);
  assert.equal(totals["[DataManager] Station list changed"], DAYS, "one station list change a day");
  assert.ok(totals["[ImageCache] Expired:"] > 0, "expired pictures leave the store while the page runs");

  // Counts that must not move after the warm-up day.
  for (const key of ["listeners", "debugLines", "metadataCache", "memoryMap"]) {
    assert.equal(last[key], first[key], `${key}: day 1 ${first[key]}, day ${DAYS} ${last[key]}`);
  }
  assert.ok(Math.abs(last.elements - first.elements) <= 2 * GALLERY_MAX,
    `elements: day 1 ${first.elements}, day ${DAYS} ${last.elements}`);
  assert.equal(last.inflight, 0);
  const opened = page.fakeMedia.ops(app.radioPlayer.audio).filter((op) => op === "play").length;
  assert.equal(opened, 1, "a stream that plays on is never opened anew");
  assert.ok(last.imageStore < 2 * CACHE_MAX, `picture records ${last.imageStore}`);
  assert.equal(last.likes, Math.min(likes, LIKE_MAX), `likes after ${likes} presses, each on a new song`);
  assert.equal(totals.likeRequests, likes);

  // Polls: one every 10 s, and around the end of each song of the playing station the
  // end-of-song polls: one 1.5 s after the end, then one every 3 s while the new song waits for
  // the 6 s lag (the page still shows the ended song), so at most three a song. One end-of-song
  // timer armed at a time.
  const seconds = (DAYS * DAY + 10 * 1000) / 1000;
  const songs = set.stations[0].next;
  assert.ok(last.polls >= seconds / 10 - 1, `${last.polls} polls`);
  assert.ok(last.polls <= seconds / 10 + 3 * songs + DAYS, `${last.polls} polls for ${songs} songs`);
  assert.equal(soak.endOfSong.mostAtOnce, 1, "one end-of-song poll armed at a time");
  assert.ok(soak.endOfSong.armed >= songs, `${soak.endOfSong.armed} end-of-song polls armed for ${songs} songs`);
  // One cover lookup a song of the shown station, and one request to the music host a song:
  // the next song is looked up ahead, and its record is still cached when it is on air.
  const onAir = totals["[App] On air:"];
  assert.ok(Math.abs(onAir - songs) <= 2, `${onAir} song changes shown for ${songs} songs`);
  process.stderr.write(`[soak] ${onAir} songs shown, ${totals.songRequests} song lookups, ` +
    `${totals.pictureRequests} picture requests, ${likes} likes pressed\n`);
  assert.ok(totals.songRequests <= songs + set.stations.length, `${totals.songRequests} lookups for ${songs} songs`);

  // The page still shows what plays: the station's song on air, with its cover lookup done.
  const station = app.dataManager.getStationById(1);
  assert.equal(page.document.getElementById("current-title").textContent, station.nowPlaying.title);
  assert.equal(page.eval("shownMediaKey"), "1|" + station.nowPlaying.id);
  assert.equal(page.document.getElementById("history-list").children.length, HISTORY_CAP + 2);

  const growth = last.heap - first.heap;
  const polls = last.polls - first.polls;
  const leak = await perPollLeak(page, polls);
  const perDay = measures.length >= 5 ? slope(measures.slice(2).map((m) => [m.day, m.heap])) : 0;
  process.stderr.write(`[soak] heap day 1 ${mib(first.heap)}, day ${DAYS} ${mib(last.heap)}, growth ` +
    `${(growth / 1024).toFixed(0)} KiB, from day 3 on ${(perDay / 1024).toFixed(0)} KiB a day; one object per ` +
    `poll over ${polls} polls would add ${(leak / 1024).toFixed(0)} KiB; margin ${(HEAP_MARGIN / 1024).toFixed(0)} ` +
    `KiB; most one-shot timers ${soak.maxima.timeouts}, most pictures ${soak.maxima.imgs}\n`);
  if (DAYS === 7) {
    assert.ok(leak > HEAP_MARGIN, "the margin is smaller than a leak of one object per poll");
    assert.ok(growth <= HEAP_MARGIN, `heap grew ${mib(growth)} from day 1 to day ${DAYS}`);
    // Once the code is warm the heap stays flat: a leak of one object per poll would climb by
    // a sixth of `leak` a day.
    assert.ok(perDay < leak / 6 / 2, `heap climbs ${(perDay / 1024).toFixed(0)} KiB a day from day 3 on`);
  }
});
