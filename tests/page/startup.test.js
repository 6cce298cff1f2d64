"use strict";
// The page start, the start-up sequence and the first load behind the splash.
const test = require("node:test");
const assert = require("node:assert/strict");
const v8 = require("node:v8");
const vm = require("node:vm");
const { scriptList, fixture } = require("./harness");
const { appPage, serveAll, serveRadio, serveMusic, started, STATIONS, NOWPLAYING, SONG } = require("./app-page");

const COVER = "https://127.0.0.1:8444/covers/aluko-river.jpg";
const FIRST_SONG = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Makes every named class of the page record its construction in window.order.
function recordConstructions(page, names) {
  page.eval("window.order = []");
  for (const name of names) {
    page.eval(`${name} = class extends ${name} {
      constructor(...args) { window.order.push("${name}"); super(...args); }
    }`);
  }
}

// Makes the named page functions (or "Class.prototype.method") record their calls.
function recordCalls(page, names) {
  for (const name of names) {
    const label = name.split(".").pop();
    page.eval(`${name} = ((original) => function (...args) {
      window.order.push("${label}");
      return original.apply(this, args);
    })(${name})`);
  }
}

const MODULES = ["RadioPlayer", "UIManager", "MediaAreaUI", "DataManager", "LikeStore", "MediaControls",
  "AppBootstrapper", "Equalizer", "ChannelHub", "Tuner"];

function orderPage(options) {
  const page = appPage(options);
  serveAll(page, { [FIRST_SONG]: { album_cover: COVER, band_info: "<p>Eine Band</p>" } });
  recordConstructions(page, MODULES);
  recordCalls(page, ["MediaControls.prototype.bindHandlers", "playJingle", "DataManager.prototype.armTimers",
    "bindUIEvents"]);
  page.eval(`AppBootstrapper.prototype.boot = ((boot) => async function () {
    window.order.push("boot");
    const result = await boot.call(this);
    window.order.push("boot resolved " + result);
    return result;
  })(AppBootstrapper.prototype.boot)`);
  return page;
}

// A stand-in for one of the web view's CSS animations (jsdom runs none): its target, whether it
// is endless, its time and how often the page set that.
function animationOf(target, ms, { iterations = Infinity, pseudoElement = null, endTime = Infinity } = {}) {
  let time = ms;
  return {
    effect: { target, pseudoElement, getTiming: () => ({ iterations }), getComputedTiming: () => ({ endTime }) },
    paused: false,
    finished: false,
    writes: 0,
    pause() {
      this.paused = true;
    },
    finish() {
      this.finished = true;
    },
    get currentTime() {
      return time;
    },
    set currentTime(value) {
      time = value;
      this.writes += 1;
    },
  };
}

// The app's page, served, for the tests of its ambient motion.
function motionPage() {
  const page = appPage();
  serveAll(page);
  return { page, byId: (id) => page.document.getElementById(id) };
}

// Times of the timer's steps are a third of 100 ms apart: equal to within a millisecond.
function near(actual, expected) {
  assert.ok(Math.abs(actual - expected) < 1, `${actual} is not ${expected}`);
}

function setVisibility(page, state) {
  Object.defineProperty(page.document, "visibilityState", { configurable: true, get: () => state });
  page.document.dispatchEvent(new page.window.Event("visibilitychange"));
}

test("page start: endless animations are held paused and moved on from a timer, the background art's 10 times a second", async () => {
  const { page, byId } = motionPage();
  const wander = animationOf(byId("bg-art"), 250);
  const bar = animationOf(byId("equalizer-container").firstElementChild, 40);
  const scan = animationOf(byId("equalizer-container"), 0, { pseudoElement: "::after" });
  const pop = animationOf(byId("like-btn"), 10, { iterations: 1 });
  let animations = [wander, bar, scan, pop];
  page.document.getAnimations = () => animations;
  page.ready();
  assert.deepEqual([wander, bar, scan, pop].map((a) => a.paused), [true, true, true, false], "one-shot ones run");
  await page.tick(1000);
  near(wander.currentTime, 1250);
  assert.equal(wander.writes, 10, "ten steps a second for the background art");
  near(bar.currentTime, 1040);
  assert.ok(bar.writes >= 29 && bar.writes <= 30, `about 30 steps a second for the others (${bar.writes})`);
  assert.equal(pop.writes, 0);

  // one held by its style stands still and goes on from there when its style lets it run again
  byId("equalizer-container").firstElementChild.style.animationPlayState = "paused";
  const held = bar.currentTime;
  await page.tick(500);
  assert.equal(bar.currentTime, held);
  near(scan.currentTime, 1500);
  byId("equalizer-container").firstElementChild.style.animationPlayState = "running";
  await page.tick(100);
  near(bar.currentTime, held + 100);

  // a new animation (another station's background) is held where it is first seen
  const moxlo = animationOf(byId("bg-art"), 40);
  animations = [moxlo, bar, scan];
  await page.tick(100);
  assert.deepEqual([moxlo.paused, moxlo.currentTime], [true, 40]);
  await page.tick(200);
  near(moxlo.currentTime, 240);

  const root = page.document.documentElement;
  assert.equal(root.classList.contains("motion-paused"), false);
  setVisibility(page, "hidden");
  assert.ok(root.classList.contains("motion-paused"), "every animation stands still while hidden");
  const writes = [moxlo, bar, scan].map((a) => a.writes);
  await page.tick(5000);
  assert.deepEqual([moxlo, bar, scan].map((a) => a.writes), writes, "and none is moved on");
  // the ambient timer is a timeout for the next look, at most a tenth of a second ahead
  const ambientTimers = () => page.clock.pending().filter((timer) => timer.every === 0 && timer.in <= 100);
  assert.deepEqual(ambientTimers(), [], "no timer runs for them");
  setVisibility(page, "visible");
  assert.equal(root.classList.contains("motion-paused"), false);
  await page.tick(100);
  assert.ok(moxlo.currentTime > 5240, "shown again they run on");
  setVisibility(page, "visible");
  assert.equal(ambientTimers().length, 1, "a second visible event starts no second timer");
});

test("page start: at rest, with only the background art running, the page looks at its animations 10 times a second", async () => {
  const { page, byId } = motionPage();
  const wander = animationOf(byId("bg-art"), 0);
  const bar = animationOf(byId("equalizer-container").firstElementChild, 0);
  byId("equalizer-container").firstElementChild.style.animationPlayState = "paused";
  let looks = 0;
  page.document.getAnimations = () => {
    looks += 1;
    return [wander, bar];
  };
  let wakes = 0;
  for (const name of ["setTimeout", "setInterval"]) {
    const arm = page.window[name];
    page.window[name] = (fn, ms, ...args) => arm(() => { wakes += 1; fn(...args); }, ms);
  }
  page.ready();
  await page.tick(3000);
  looks = 0;
  wakes = 0;
  const steps = wander.writes;
  await page.tick(1000);
  assert.ok(looks >= 10 && looks <= 11, `${looks} looks in a second`);
  assert.equal(wander.writes - steps, looks, "the art moves at each look");
  // besides the looks only the data's check of late answers, twice a second
  assert.ok(wakes <= looks + 2, `no timer wakes the page in between (${wakes} wakes)`);

  byId("equalizer-container").firstElementChild.style.animationPlayState = "running";
  await page.tick(100);
  const moved = bar.currentTime;
  assert.ok(moved > 0, "a bar that may run again is seen at the next look");
  looks = 0;
  await page.tick(1000);
  assert.ok(looks >= 29 && looks <= 30, `then 30 looks a second (${looks})`);
  near(bar.currentTime, moved + 1000);
});

test("page start: the cover's crossfade is moved on from the same timer, 30 times a second, and ends at its end", async () => {
  const { page, byId } = motionPage();
  const fadeIn = animationOf(byId("art-layer-front"), 0, { iterations: 1, endTime: 800 });
  const fadeOut = animationOf(byId("art-layer-back"), 0, { iterations: 1, endTime: 800 });
  const tuning = animationOf(byId("art-container"), 0, { iterations: 1, endTime: 250 });
  let animations = [];
  page.document.getAnimations = () => animations;
  page.ready();
  await page.tick(100);
  animations = [fadeIn, fadeOut, tuning];
  await page.tick(100);
  assert.deepEqual([fadeIn, fadeOut, tuning].map((a) => a.paused), [true, true, false], "the cover's own change runs by itself");
  await page.tick(400);
  near(fadeIn.currentTime, 400);
  assert.ok(fadeIn.writes >= 11 && fadeIn.writes <= 12, `about 30 steps a second (${fadeIn.writes})`);
  assert.equal(fadeIn.finished, false);
  await page.tick(400 + 1000 / 30);
  assert.deepEqual([fadeIn.finished, fadeOut.finished], [true, true], "both end by the step after their time is up");
  assert.equal(tuning.writes, 0);
});

test("page start: dots and debug mirror at once, startApp 200 ms later", async () => {
  const page = appPage();
  serveAll(page);
  page.ready();
  assert.ok(page.window.StatusMonitor.azuraDot, "status monitor initialised");
  assert.ok(page.window.StatusMonitor.musicDot);
  assert.deepEqual(page.logged("log", "Browser env"), ["Browser env detected. Auto-start."]);
  const mirrored = page.document.getElementById("debug-logs").textContent;
  assert.match(mirrored, /Browser env detected\. Auto-start\./, "lines are mirrored from now on");
  await page.tick(199);
  assert.equal(page.window.appStarted, false);
  await page.tick(1);
  assert.equal(page.window.appStarted, true);
  assert.deepEqual(page.logged("log", "v2.11"), ["v2.11.261015 STARTING (Device)"]);
});

test("startApp makes the singletons in order, wires them and ends by binding the buttons", async () => {
  const page = orderPage();
  await started(page);
  assert.deepEqual(page.plain("window.order"), [
    "RadioPlayer", "UIManager", "MediaAreaUI", "DataManager", "LikeStore", "MediaControls", "bindHandlers",
    "playJingle", "AppBootstrapper", "boot", "boot resolved true", "Equalizer", "ChannelHub", "Tuner",
    "armTimers", "bindUIEvents",
  ]);
  const startLines = page.logs.map((entry) => entry.text)
    .filter((text) => /^(v2\.11|Checking Config|\[Settings\] Loaded|Instantiating)/.test(text));
  assert.deepEqual(startLines,
    ["v2.11.261015 STARTING (Device)", "Checking Config...", "[Settings] Loaded: (none)", "Instantiating Managers..."]);

  assert.equal(page.eval("likeStore.musicClient === dataManager.mediaProvider.musicClient"), true);
  assert.equal(page.eval("equalizer.player === radioPlayer"), true);
  assert.equal(page.eval("tuner.onTune === onTune && tuner.onPeek === renderTunerPeek"), true);
  assert.equal(page.eval("uiManager.mediaArea instanceof MediaAreaUI"), true);
  assert.deepEqual(page.plain("hub.bands.fm.map((c) => c.id)"), [2, 4, 7]);
  assert.deepEqual(page.plain("hub.bands.am.map((c) => c.id)"), ["am-a1", "am-a2", "am-a3", "am-a4"]);
  assert.equal(page.eval("hub.tunedId"), 2);
  assert.deepEqual(page.plain("tuner.bandStations.fm.map((e) => e.id)"), [2, 4, 7]);
  assert.deepEqual(page.plain("tuner.bandStations.am.map((e) => e.id)"), ["am-a1", "am-a2", "am-a3", "am-a4"]);
  assert.deepEqual([page.eval("tuner.tunedId"), page.eval("tuner.freq")], [2, 88.6], "the dial on it, without animation");
  assert.equal(page.document.getElementById("tuner-station").textContent, "Radio");
  assert.equal(page.document.body.dataset.station, "zentrova_radio");
  const intervals = page.clock.pending().filter((timer) => timer.every).map((timer) => timer.every);
  assert.deepEqual(intervals.sort((a, b) => a - b), [500, 10000, 300000]);
  assert.ok(page.document.getElementById("play-pause-btn").onclick, "buttons bound");

  // No full refresh yet: the body has no visual hook and no cover lookup ran.
  assert.equal(page.eval("shownMediaKey"), null);
  assert.equal(page.document.body.dataset.visual, undefined);
  assert.equal(page.logged("log", "[App] On air").length, 0);
});

test("a second startApp, during or after the first, does nothing", async () => {
  const page = orderPage();
  const second = page.eval("startApp()");
  await started(page);
  await second;
  await page.eval("startApp()");
  const order = page.plain("window.order");
  for (const name of MODULES) assert.equal(order.filter((entry) => entry === name).length, 1, name);
  assert.equal(page.logged("log", "v2.11.261015 STARTING").length, 1);
});

const FAILURES = [
  {
    name: "configuration missing",
    options: { scripts: scriptList().filter((src) => src !== "js/Config.js") },
    message: "Config.js missing! AZURA_CONFIG undefined.",
    made: [],
  },
  {
    name: "a constructor of step 5 fails",
    setup: (page) => page.eval(`MediaControls = class { constructor() { throw new Error("no media session"); } }`),
    message: "no media session",
    made: ["radioPlayer", "uiManager", "dataManager", "likeStore"],
  },
  {
    name: "the channel hub fails",
    setup: (page) => page.eval(`ChannelHub = class { constructor() { throw new Error("hub broken"); } }`),
    message: "hub broken",
    made: ["radioPlayer", "uiManager", "dataManager", "likeStore", "mediaControls", "equalizer"],
  },
];
const SINGLETONS = ["radioPlayer", "uiManager", "dataManager", "likeStore", "mediaControls", "equalizer", "hub",
  "tuner"];

test("a failure in start-up ends it there: CRITICAL INIT ERROR and an ERROR line in the hidden panel", async () => {
  for (const failure of FAILURES) {
    const page = failure.options ? orderPage(failure.options) : orderPage();
    if (failure.setup) failure.setup(page);
    await started(page);
    const made = SINGLETONS.filter((name) => page.eval(name) !== null);
    assert.deepEqual(made, failure.made, failure.name);
    const [critical] = page.logs.filter((entry) => entry.text.startsWith("CRITICAL INIT ERROR:"));
    assert.equal(critical.level, "error", failure.name);
    assert.equal(critical.args[1].message, failure.message, failure.name);
    const panel = page.document.getElementById("debug-console");
    const line = panel.lastElementChild;
    assert.equal(line.textContent, "ERROR: " + failure.message, failure.name);
    assert.equal(line.children.length, 0, "the message is text");
    assert.deepEqual([line.style.color, line.style.background], ["red", "white"], failure.name);
    assert.ok(panel.classList.contains("hidden"), failure.name);
    assert.equal(page.document.getElementById("play-pause-btn").onclick, null, failure.name);
    assert.equal(page.clock.pending().filter((timer) => timer.every).length, 0, "no timers: " + failure.name);
  }
  const unconfigured = orderPage({ scripts: scriptList().filter((src) => src !== "js/Config.js") });
  await started(unconfigured);
  assert.equal(unconfigured.prefs.calls.length, 0, "settings are not read without a configuration");
});

// The page with the radio host down, and the music host too unless it is served.
function offlinePage(options = {}) {
  const page = appPage(options);
  page.http.fail(STATIONS).fail(NOWPLAYING);
  page.http.fail((request) => request.url.startsWith(SONG));
  return page;
}

test("radio host down: Offline - Demo-Daten, the fallback stations and the start station of zr_station", async () => {
  const cases = [
    [undefined, 2, "Demo Mode (Main)"],
    ["5", 5, "Love Songs (Demo)"],
    ["6", 6, "Moxlo-Modus (Demo)"],
    ["99", 2, "Demo Mode (Main)"],
    ["abc", 2, "Demo Mode (Main)"],
  ];
  for (const [setting, startId, title] of cases) {
    const prefs = setting === undefined ? {} : { zr_station: setting };
    const page = offlinePage({ capacitor: { prefs } });
    await started(page);
    const name = `zr_station ${setting}`;
    assert.deepEqual(page.plain("dataManager.stations.map((s) => s.id)"), [2, 4, 5, 6], name);
    assert.equal(page.eval("dataManager.activeStationId"), startId, name);
    assert.equal(page.eval("hub.tunedId"), startId, name);
    assert.equal(page.eval("tuner.tunedId"), startId, name);
    assert.equal(page.eval("tuner.freq"), page.eval("hub.tuned.mhz"), name);
    const station = page.eval(`dataManager.getStationById(${startId})`);
    assert.equal(page.document.body.dataset.station, station.shortcode, name);
    assert.equal(page.document.getElementById("current-title").textContent, title, name);
    assert.equal(page.document.getElementById("current-artist").textContent, "Zentrova", name);
    assert.ok(page.logged("warn").includes("[Bootstrapper] AzuraCast unreachable - continuing with fallback stations"));
    assert.ok(page.logged("log").includes("[Bootstrapper] 4 stations loaded"), name);
    assert.equal(page.document.getElementById("status-pill").textContent, "Offline - Demo-Daten", name);
  }
});

test("radio and music host down: the first cover is the icon, shown without waiting for a picture", async () => {
  const page = offlinePage();
  await started(page);
  const layers = ["art-layer-front", "art-layer-back"].map((id) => page.document.getElementById(id));
  assert.deepEqual(layers.map((layer) => layer.getAttribute("src")), ["assets/icon.webp", "assets/icon.webp"]);
  assert.deepEqual(layers.map((layer) => layer.classList.contains("active")), [true, false]);
  assert.ok(!page.pictures.addresses().includes("assets/icon.webp"), "no wait for the icon");
  assert.ok(page.logged("log").includes("[Bootstrapper] Cover: assets/icon.webp"));
  assert.equal(page.document.getElementById("info-content").textContent, "No information available.");
  assert.ok(page.document.getElementById("splash-screen").classList.contains("fade-out"));
  assert.equal(page.logged("log", "[Bootstrapper] Ready!").length, 1);
});

// Starts a page whose first cover settles as `outcome` says; resolves with the time the picture
// wait began and the page.
async function firstCoverPage(outcome) {
  const page = appPage();
  serveAll(page, { [FIRST_SONG]: { album_cover: COVER } });
  const first = { at: null, address: null };
  page.pictures.rule = (address) => {
    if (!address.startsWith("blob:")) return { ok: true, after: 0 };
    if (first.at === null) Object.assign(first, { at: page.clock.now, address });
    return outcome;
  };
  const starting = page.eval("startApp()");
  return { page, starting, first };
}

test("the splash waits for the first cover at most 5 s; a failed or late cover still goes on both layers", async () => {
  const cases = [
    ["loads after 1.2 s", { ok: true, after: 1200 }, 1200, false],
    ["fails after 300 ms", { ok: false, after: 300 }, 300, true],
    ["takes 8 s", { ok: true, after: 8000 }, 5000, false],
  ];
  for (const [name, outcome, splashAt, warned] of cases) {
    const { page, starting, first } = await firstCoverPage(outcome);
    for (let i = 0; i < 20 && first.at === null; i += 1) await page.tick(10);
    assert.match(first.address, /^blob:/, "the picture wait loads the image cache's local address");
    const splash = page.document.getElementById("splash-screen");
    const offset = page.clock.now - first.at;
    await page.tick(splashAt - offset - 1);
    assert.ok(!splash.classList.contains("fade-out"), name + ": splash still up");
    await page.tick(1);
    assert.ok(splash.classList.contains("fade-out"), name + ": splash fades");
    assert.equal(splash.style.display, "");
    await page.tick(500);
    assert.equal(splash.style.display, "none", name + ": out of the layout 500 ms later");
    await starting;
    const layers = ["art-layer-front", "art-layer-back"].map((id) => page.document.getElementById(id).getAttribute("src"));
    assert.deepEqual(layers, [first.address, first.address], name);
    assert.deepEqual(page.logged("warn", "[Bootstrapper] Image"),
      warned ? [`[Bootstrapper] Image failed: ${first.address}`] : [], name);
    assert.equal(page.eval("dataManager.activeStationId"), 2, name);
  }
});

test("a failed first load hides the splash, shows Fehler beim Laden, and start-up goes on", async () => {
  const page = orderPage();
  page.eval(`MediaProvider.prototype.getMedia = function () { return Promise.reject(new Error("lookup broke")); }`);
  await started(page);
  const order = page.plain("window.order");
  assert.ok(order.includes("boot resolved false"));
  assert.deepEqual(order.slice(-5), ["Equalizer", "ChannelHub", "Tuner", "armTimers", "bindUIEvents"]);
  const [failed] = page.logs.filter((entry) => entry.text.startsWith("[Bootstrapper] Failed:"));
  assert.equal(failed.level, "error");
  assert.equal(failed.args[1].message, "lookup broke");
  assert.equal(page.document.getElementById("status-pill").textContent, "Fehler beim Laden");
  assert.ok(page.document.getElementById("splash-screen").classList.contains("fade-out"));
  assert.equal(page.logged("log", "[Bootstrapper] Ready!").length, 0);
  // No start station was chosen: the hub has no tuned id, dial and screen take the first FM channel.
  assert.equal(page.eval("dataManager.activeStationId"), null);
  assert.equal(page.eval("hub.tunedId"), null);
  assert.equal(page.eval("hub.tuned.id"), 2);
  assert.equal(page.eval("tuner.tunedId"), 2);
});

test("the preload asks every station's cover at once and reports a station that fails", async () => {
  const page = appPage();
  serveRadio(page);
  serveMusic(page, {
    [FIRST_SONG]: { album_cover: COVER },
    "22222222222222222222222222222222": { album_cover: "https://127.0.0.1:8444/covers/take-on-me.jpg" },
  });
  page.http.on((request) => request.responseType === "blob", { status: 200, data: "AAAA", headers: {} });
  page.eval(`window.imageCache.get = ((get) => function (url) {
    if (url.includes("take-on-me")) return Promise.reject(new Error("disk full"));
    return get.call(this, url);
  })(window.imageCache.get)`);
  await started(page);
  await page.tick(100);
  const lookups = page.http.requests.filter((request) => request.url.startsWith(SONG))
    .map((request) => decodeURIComponent(request.url.slice(SONG.length)));
  assert.deepEqual([...new Set(lookups)].sort(),
    [FIRST_SONG, "22222222222222222222222222222222", "Unknown ArtistUnknown Title"].sort());
  const lines = page.logs.map((entry) => entry.text);
  const preload = lines.indexOf("[Bootstrapper] Preloading all stations...");
  assert.ok(preload > lines.indexOf("[Bootstrapper] Cover: " + COVER));
  assert.ok(preload < lines.indexOf("[Bootstrapper] Ready!"), "nobody waits for the preload");
  const failures = page.logs.filter((entry) => entry.text.startsWith("[Bootstrapper] Preload failed"));
  assert.deepEqual(failures.map((entry) => [entry.level, entry.args[0], entry.args[1].message]),
    [["warn", "[Bootstrapper] Preload failed for station 4", "disk full"]]);
  assert.ok(lines.indexOf("[Bootstrapper] All stations preloaded") > lines.indexOf("[Bootstrapper] Ready!"));
});

test("media actions: nothing before the hub exists; then resume, stop all and station steps", async () => {
  const page = appPage();
  serveAll(page);
  const held = page.http.hold(STATIONS);
  const starting = page.eval("startApp()");
  await page.tick(10);
  for (const action of ["play", "nexttrack", "pause"]) page.media.dispatch(action);
  assert.deepEqual(page.played.sources, ["sounds/zentrova/jingle1.mp3"], "nothing plays before the hub exists");
  held.release({ data: fixture("zentrova-stations.json") });
  await started(page);
  await starting;

  const state = () => [page.eval("hub.tunedId"), page.eval("radioPlayer.currentStationId"),
    page.eval("radioPlayer.isPlaying")];
  page.media.dispatch("play");
  assert.deepEqual(state(), [2, 2, true], "resume plays the tuned channel");
  const streams = page.played.sources.length;
  page.media.dispatch("play");
  assert.equal(page.played.sources.length, streams, "play while something plays does nothing");
  page.media.dispatch("pause");
  assert.deepEqual(state(), [2, 2, false]);
  page.media.dispatch("nexttrack");
  assert.deepEqual(state(), [4, 2, false], "next tunes the next channel in dial order");
  page.media.dispatch("previoustrack");
  assert.deepEqual(state(), [2, 2, false]);
  page.media.dispatch("play");
  page.media.dispatch("nexttrack");
  assert.deepEqual(state(), [4, 4, true], "while something plays the next channel plays");
  page.media.dispatch("stop");
  assert.deepEqual(state(), [4, 4, false]);
});

test("next and previous are given to the media controls on the desktop only", async () => {
  for (const [platform, actions] of [["desktop", ["play", "pause", "stop", "nexttrack", "previoustrack"]],
    ["android", ["play", "pause", "stop"]]]) {
    const page = appPage({ capacitor: { platform } });
    serveAll(page);
    await started(page);
    assert.deepEqual([...page.media.handlers.keys()], actions, platform);
  }
});

v8.setFlagsFromString("--expose-gc");
const gc = vm.runInNewContext("gc");

// A full collection of the test's heap, after the current job (WeakRef targets live to its end).
async function collectGarbage() {
  await new Promise((resolve) => setImmediate(resolve));
  gc();
}

test("the jingle's element lives until it ends or fails, however often the page's heap is collected", async () => {
  for (const end of ["ended", "error"]) {
    const page = orderPage();
    const made = [];
    const Audio = page.window.Audio;
    page.window.Audio = function (...args) {
      const element = new Audio(...args);
      made.push(new WeakRef(element));
      return element;
    };
    await started(page);
    const jingle = made.find((ref) => ref.deref() && ref.deref().getAttribute("src") === "sounds/zentrova/jingle1.mp3");
    assert.ok(jingle, `the jingle was made (${end})`);
    await collectGarbage();
    assert.ok(jingle.deref(), `the jingle's element still lives while it plays (${end})`);
    page.fakeMedia.fire(jingle.deref(), end);
    await collectGarbage();
    assert.equal(jingle.deref(), undefined, `the page lets go of the jingle once it has ${end === "ended" ? "ended" : "failed"}`);
  }
});

test("the jingle starts once, beside the first load; a refusal is ignored without a log line", async () => {
  for (const refuse of [false, true]) {
    const page = orderPage();
    page.played.refuse = refuse;
    await started(page);
    assert.deepEqual(page.played.sources, ["sounds/zentrova/jingle1.mp3"], `refused ${refuse}`);
    page.eval("playJingle()");
    assert.equal(page.played.sources.length, 1, "once per page life");
    assert.equal(page.logs.filter((entry) => /jingle/i.test(entry.text)).length, 0);
    assert.ok(page.plain("window.order").includes("bindUIEvents"), "start-up went on");
  }
});
