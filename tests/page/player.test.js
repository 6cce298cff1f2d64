"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { START_MS } = require("./harness");
const { radioPage, stationRecord, STREAM, FULL_HTML } = require("./playback-page");

const RADIO = stationRecord(2, "zentrova_radio");
const ROCK = stationRecord(3, "zentrova_rock");

test("the player's element is detached, preloads, and is not cross-origin", () => {
  const page = radioPage([RADIO]);
  const audio = page.player.audio;
  assert.equal(audio.tagName, "AUDIO");
  assert.equal(audio.isConnected, false);
  assert.equal(audio.preload, "auto");
  assert.equal(audio.crossOrigin, null);
  assert.deepEqual(page.logged("log", "[RadioPlayer]"), ["[RadioPlayer] Loading..."]);
});

test("a start asks for a fresh address: '&' after a query part, '?' without", async () => {
  const cases = [
    [`${STREAM}/a/radio.mp3`, `${STREAM}/a/radio.mp3?nov=${START_MS}`],
    [`${STREAM}/a/radio.mp3?sid=1`, `${STREAM}/a/radio.mp3?sid=1&nov=${START_MS}`],
  ];
  for (const [url, address] of cases) {
    const page = radioPage([{ ...RADIO, url }]);
    page.player.play(page.eval("dataManager.stations[0]"));
    const audio = page.player.audio;
    assert.equal(audio.getAttribute("src"), address);
    assert.deepEqual(page.fakeMedia.calls(audio).slice(-2), [{ op: "load", src: address }, { op: "play", src: address }]);
    assert.equal(page.player.isPlaying, true, "optimistic, before the element confirms");
    assert.equal(page.player.currentStationId, 2);
    assert.deepEqual(page.statuses, ["Connecting..."]);
    assert.deepEqual(page.logged("log", "[RadioPlayer] Playing:"), [`[RadioPlayer] Playing: ${address}`]);
    await page.settle();
    assert.equal(page.player.isPlaying, true);
  }
});

test("two starts of one station make two requests without a stop; another station stops first", async () => {
  const page = radioPage([RADIO, ROCK]);
  const audio = page.player.audio;
  page.player.play(RADIO);
  await page.tick(1500);
  page.player.play(RADIO);
  const plays = page.fakeMedia.calls(audio).filter((call) => call.op === "play").map((call) => call.src);
  assert.deepEqual(plays, [`${RADIO.url}?nov=${START_MS}`, `${RADIO.url}?nov=${START_MS + 1500}`]);
  // the first start has nothing to stop; none between the two starts
  assert.deepEqual(page.fakeMedia.ops(audio), ["load", "play", "load", "play"]);
  page.player.play(ROCK);
  assert.deepEqual(page.fakeMedia.ops(audio).slice(4), ["pause", "load", "play"]);
  assert.equal(page.player.currentStationId, 3);
});

test("the first start reports playing without a pause before it", () => {
  const page = radioPage([RADIO]);
  const states = [];
  page.window.updateUI = () => states.push(page.player.isPlaying);
  page.player.play(RADIO);
  assert.deepEqual(states, [true]);
});

test("a start without a stream address only says so", () => {
  const page = radioPage([RADIO]);
  for (const station of [null, { ...RADIO, url: "" }]) page.player.play(station);
  assert.deepEqual(page.statuses, ["No Stream URL", "No Stream URL"]);
  assert.equal(page.player.isPlaying, false);
  assert.equal(page.player.currentStationId, null);
  assert.deepEqual(page.fakeMedia.ops(page.player.audio), []);
  assert.equal(page.refreshes, 0);
});

test("the element's events confirm or correct the state", async () => {
  const page = radioPage([RADIO]);
  const audio = page.player.audio;
  page.fakeMedia.fire(audio, "playing");
  assert.equal(page.player.isPlaying, true);
  page.fakeMedia.fire(audio, "pause");
  assert.equal(page.player.isPlaying, false);
  assert.equal(page.refreshes, 2);
  page.fakeMedia.fire(audio, "waiting");
  page.fakeMedia.fire(audio, "waiting");
  page.fakeMedia.fire(audio, "stalled");
  assert.deepEqual(page.statuses, ["Buffering...", "Buffering..."], "once per waiting event");
  assert.deepEqual(page.kept, []);
  assert.deepEqual(page.logged("warn"), ["[RadioPlayer] Stream Stalled"]);
  assert.equal(page.refreshes, 2);
});

// The window in the tray: the page is hidden.
function hide(page) {
  Object.defineProperty(page.window.document, "hidden", { configurable: true, get: () => true });
  Object.defineProperty(page.window.document, "visibilityState", { configurable: true, get: () => "hidden" });
}

test("a stream the engine pauses while the page is hidden plays on, once until it sounds", async () => {
  const page = radioPage([RADIO]);
  const states = [];
  page.window.updateUI = () => states.push(page.player.isPlaying);
  page.player.play(RADIO);
  const audio = page.player.audio;
  hide(page);
  // The engine's own pause of media that has not sounded yet; the page asked for none.
  audio.pause();
  await page.settle();
  assert.equal(page.player.isPlaying, true);
  assert.equal(audio.paused, false);
  assert.deepEqual(page.fakeMedia.ops(audio), ["load", "play", "pause", "play"]);
  assert.deepEqual(states, [true], "no pause was reported");
  assert.deepEqual(page.logged("log", "[RadioPlayer] Suspended"), ["[RadioPlayer] Suspended while hidden, resuming"]);

  // Paused again before it ever sounded: that pause stands.
  audio.pause();
  await page.settle();
  assert.equal(page.player.isPlaying, false);
  assert.deepEqual(page.fakeMedia.ops(audio).slice(4), ["pause"]);

  // Once it has sounded, and after a fresh start, a later suspension is resumed again.
  for (const sounded of [true, false]) {
    page.player.play(RADIO);
    if (sounded) page.fakeMedia.fire(audio, "playing");
    audio.pause();
    await page.settle();
    assert.equal(page.player.isPlaying, true, `sounded: ${sounded}`);
    assert.equal(page.fakeMedia.ops(audio).at(-1), "play");
  }
});

test("while hidden, the pause a station switch leaves behind neither stops the new station nor uses up its resume", async () => {
  const page = radioPage([RADIO, ROCK]);
  page.player.play(RADIO);
  page.fakeMedia.fire(page.player.audio, "playing");
  await page.settle();
  hide(page);
  // The switch pauses the element and plays it again; its pause event arrives after both.
  page.player.play(ROCK);
  await page.settle();
  assert.equal(page.player.isPlaying, true);
  assert.deepEqual(page.logged("log", "[RadioPlayer] Suspended"), []);
  // The engine then suspends the new stream before it sounds: it is resumed.
  page.player.audio.pause();
  await page.settle();
  assert.equal(page.player.isPlaying, true);
  assert.equal(page.player.audio.paused, false);
  assert.equal(page.fakeMedia.ops(page.player.audio).at(-1), "play");
});

test("while hidden, a stop, the end of the stream and a visible page's pause stay paused", async () => {
  const stopped = radioPage([RADIO]);
  stopped.player.play(RADIO);
  hide(stopped);
  stopped.player.stop();
  await stopped.settle();
  assert.equal(stopped.player.isPlaying, false);
  assert.deepEqual(stopped.fakeMedia.ops(stopped.player.audio), ["load", "play", "pause"]);

  const ended = radioPage([RADIO]);
  ended.player.play(RADIO);
  hide(ended);
  ended.fakeMedia.fire(ended.player.audio, "ended");
  await ended.settle();
  assert.equal(ended.player.isPlaying, false);
  assert.deepEqual(ended.fakeMedia.ops(ended.player.audio), ["load", "play"]);

  const visible = radioPage([RADIO]);
  visible.player.play(RADIO);
  visible.player.audio.pause();
  await visible.settle();
  assert.equal(visible.player.isPlaying, false);
  assert.deepEqual(visible.logged("log", "[RadioPlayer] Suspended"), []);
});

test("a resume the engine refuses leaves the stream paused; one superseded by a new start does not", async () => {
  for (const [name, playing] of [["NotAllowedError", false], ["AbortError", true]]) {
    const page = radioPage([RADIO]);
    page.player.play(RADIO);
    await page.settle();
    hide(page);
    page.fakeMedia.refuse(name);
    page.player.audio.pause();
    await page.settle();
    assert.equal(page.player.isPlaying, playing, name);
  }
});

test("stop pauses and keeps the source and the station", async () => {
  const page = radioPage([RADIO]);
  page.player.play(RADIO);
  const address = page.player.audio.getAttribute("src");
  page.player.stop();
  assert.equal(page.player.isPlaying, false);
  assert.equal(page.player.currentStationId, 2);
  assert.equal(page.player.audio.getAttribute("src"), address);
  assert.equal(page.fakeMedia.ops(page.player.audio).at(-1), "pause");
  assert.equal(page.player.isPlayingStation(2), false);
});

// Plays the station and lets its media time run for `seconds`, a second at a time.
async function playFor(page, seconds) {
  const audio = page.player.audio;
  for (let i = 0; i < seconds; i += 1) {
    page.fakeMedia.seek(audio, audio.currentTime + 1);
    await page.tick(1000);
  }
}

// The addresses that the element was asked to play, as seconds since the start.
function opened(page) {
  return page.fakeMedia.calls(page.player.audio).filter((call) => call.op === "play")
    .map((call) => (Number(new URL(call.src).searchParams.get("nov")) - START_MS) / 1000);
}

test("a stream whose media time stands still is opened anew after 10 s, then 20, 40 and 60 s apart", async () => {
  const page = radioPage([RADIO]);
  const audio = page.player.audio;
  page.player.play(RADIO);
  page.fakeMedia.fire(audio, "playing");
  await playFor(page, 30);
  assert.deepEqual(opened(page), [0], "a stream that plays is left alone");

  // The stream stops delivering at 30 s; nothing tells the page but the standing media time.
  page.statuses.length = 0;
  await page.tick(9000);
  assert.deepEqual(opened(page), [0]);
  assert.deepEqual(page.statuses, []);
  await page.tick(1000);
  assert.deepEqual(opened(page), [0, 40], "opened anew after 10 s without sound");
  assert.equal(audio.getAttribute("src"), `${RADIO.url}?nov=${START_MS + 40000}`, "at a fresh address");
  assert.deepEqual(page.fakeMedia.ops(audio).slice(-2), ["load", "play"]);
  assert.equal(page.statuses.at(-1), "Buffering...");
  assert.deepEqual(page.logged("warn", "[RadioPlayer] Stream stopped"), ["[RadioPlayer] Stream stopped, opening it anew"]);
  await page.tick(200000);
  assert.deepEqual(opened(page), [0, 40, 60, 100, 160, 220], "each try waits twice as long, up to a minute");
  assert.equal(page.player.isPlaying, true, "it still counts as playing");
  assert.deepEqual(page.statuses, ["Buffering..."], "Buffering... once, as the stall begins");

  // Sound again: the next stall is found after 10 s again, and says so again.
  page.fakeMedia.fire(audio, "playing");
  await playFor(page, 5);
  page.statuses.length = 0;
  await page.tick(10000);
  assert.deepEqual(opened(page).slice(-2), [220, 255]);
  assert.deepEqual(page.statuses, ["Buffering..."]);
});

// A radio page with the real status pill: `shown()` is what the pill shows (null when out),
// `watch(ms)` the pill every half second for `ms`.
function pillPage() {
  const page = radioPage([RADIO], { html: FULL_HTML.replace("<main>",
    '<div id="status-pill" class="status-pill hidden">Ready</div><main>') });
  page.set("uiManager", page.eval("new UIManager()"));
  const pill = page.document.getElementById("status-pill");
  page.shown = () => (pill.classList.contains("visible") ? pill.textContent : null);
  page.watch = async (ms) => {
    const seen = [];
    for (let t = 0; t < ms; t += 500) {
      await page.tick(500);
      seen.push(page.shown());
    }
    return seen;
  };
  return page;
}

test("a start says Connecting..., then Buffering... as the element waits, each waiting for its 3 s", async () => {
  const page = pillPage();
  const audio = page.player.audio;
  page.player.play(RADIO);
  assert.equal(page.shown(), "Connecting...");
  await page.settle();
  assert.equal(page.shown(), "Buffering...", "the start from an empty buffer waits");
  assert.deepEqual(await page.watch(2500), Array(5).fill("Buffering..."));
  page.fakeMedia.fire(audio, "waiting");
  assert.deepEqual(await page.watch(3000), [...Array(5).fill("Buffering..."), null],
    "the next waiting is said anew, for 3 s");
});

test("a stall keeps Buffering... on the pill while it lasts, and a status written meanwhile stays its time", async () => {
  const page = pillPage();
  const { shown, watch } = page;
  const audio = page.player.audio;
  page.player.play(RADIO);
  page.fakeMedia.fire(audio, "playing");
  await playFor(page, 5);
  await page.tick(10000);
  assert.equal(shown(), "Buffering...", "the stall begins");
  assert.deepEqual(await watch(8000), Array(16).fill("Buffering..."), "said the whole time, without a gap");

  page.eval('uiManager.showStatus("Like not saved")');
  const seen = await watch(5000);
  assert.deepEqual(seen.slice(0, 5), Array(5).fill("Like not saved"), "the other status stays its 3 s");
  assert.deepEqual(seen.slice(-2), ["Buffering...", "Buffering..."], "then the stall is said again");

  // Sound again: the pill goes out and stays out.
  page.fakeMedia.fire(audio, "playing");
  page.fakeMedia.seek(audio, 1);
  await page.tick(1000);
  const after = [];
  for (let i = 0; i < 8; i += 1) {
    page.fakeMedia.seek(audio, audio.currentTime + 0.5);
    after.push(...(await watch(500)));
  }
  assert.deepEqual(after.slice(-4), [null, null, null, null], "out within 3 s");
});

test("a stall's retry, whose start from an empty buffer makes the element wait, does not cut another status short", async () => {
  const page = pillPage();
  const audio = page.player.audio;
  page.player.play(RADIO);
  page.fakeMedia.fire(audio, "playing");
  await playFor(page, 5);
  await page.tick(10000);
  assert.deepEqual(opened(page), [0, 15], "the stall begins with a try");
  await page.tick(19000);
  assert.equal(page.shown(), "Buffering...");

  page.eval('uiManager.showStatus("Like not saved")');
  const seen = await page.watch(5000);
  assert.deepEqual(opened(page), [0, 15, 35], "the next try comes while the other status is on");
  assert.deepEqual(seen.slice(0, 5), Array(5).fill("Like not saved"), "the other status stays its 3 s");
  assert.deepEqual(seen.slice(-2), ["Buffering...", "Buffering..."], "then the stall is said again");
});

test("the stall watch ends with a pause, an error or a stop, and starts again with the next start", async () => {
  const endings = [
    ["the user pauses", (page) => page.player.stop()],
    ["the element pauses", (page) => page.fakeMedia.fire(page.player.audio, "pause")],
    ["a stream error", (page) => page.fakeMedia.fire(page.player.audio, "error")],
  ];
  for (const [name, end] of endings) {
    const page = radioPage([RADIO]);
    page.player.play(RADIO);
    await page.tick(12000);
    assert.deepEqual(opened(page), [0, 10], name);
    end(page);
    await page.tick(120000);
    assert.deepEqual(opened(page), [0, 10], `${name}: no more tries`);
    page.player.play(RADIO);
    await page.tick(10000);
    assert.deepEqual(opened(page), [0, 10, 132, 142], `${name}: the next start is watched again`);
  }
});

test("isPlayingStation compares the id strictly", () => {
  const page = radioPage([RADIO]);
  page.player.play(RADIO);
  assert.deepEqual([2, "2", 3].map((id) => page.player.isPlayingStation(id)), [true, false, false]);
});

test("errors of an empty, local or page-address element are ignored; stream errors are not", async () => {
  const pageUrl = "http://127.0.0.1:7000/index.html";
  const cases = [
    ["no source", (audio) => audio.removeAttribute("src"), false],
    ["empty source: the page's own address", (audio) => audio.setAttribute("src", ""), false],
    ["a local asset", (audio) => audio.setAttribute("src", "http://app.localhost/x.mp3"), false],
    ["the stream", () => {}, true],
  ];
  for (const [name, prepare, counts] of cases) {
    const page = radioPage([RADIO], { url: pageUrl });
    page.player.play(RADIO);
    const audio = page.player.audio;
    prepare(audio);
    page.statuses.length = 0;
    page.fakeMedia.fire(audio, "error");
    assert.equal(page.player.isPlaying, !counts, name);
    assert.deepEqual(page.statuses, counts ? ["Stream Error"] : [], name);
    assert.equal(page.logged("error", "[RadioPlayer] Error:").length, counts ? 1 : 0, name);
  }
});

test("a refused playback request is a stream error, unless it is an AbortError", async () => {
  const cases = [
    ["AbortError", true, []],
    ["NotAllowedError", false, ["[RadioPlayer] Play Fail: play() refused", "[RadioPlayer] Error: play() refused"]],
    ["NotSupportedError", false, ["[RadioPlayer] Play Fail: play() refused", "[RadioPlayer] Error: play() refused"]],
  ];
  for (const [name, stillPlaying, errors] of cases) {
    const page = radioPage([RADIO]);
    page.fakeMedia.refuse(name);
    page.player.play(RADIO);
    await page.settle();
    assert.equal(page.player.isPlaying, stillPlaying, name);
    assert.deepEqual(page.logged("error"), errors, name);
    assert.equal(page.statuses.includes("Stream Error"), !stillPlaying, name);
  }
});

test("getLag: 0 stopped, 1.5 without ranges, buffered ahead plus 1.5 below 120 s", () => {
  const cases = [
    ["paused", { paused: true, ranges: [[0, 5]] }, 0],
    ["no ranges", { ranges: [] }, 1.5],
    ["3.2 s ahead", { ranges: [[0, 13.2]], at: 10 }, 4.7],
    ["last of two ranges", { ranges: [[0, 4], [6, 20]], at: 18 }, 3.5],
    ["130 s ahead", { ranges: [[0, 130]], at: 0 }, 1.5],
    ["behind the range", { ranges: [[0, 5]], at: 8 }, 1.5],
    ["unreadable ranges", { ranges: () => { throw new Error("gone"); } }, 1.5],
  ];
  for (const [name, { paused = false, ranges, at = 0 }, lag] of cases) {
    const page = radioPage([RADIO]);
    page.player.play(RADIO);
    const audio = page.player.audio;
    if (paused) audio.pause();
    page.fakeMedia.buffer(audio, ranges);
    page.fakeMedia.seek(audio, at);
    assert.ok(Math.abs(page.player.getLag() - lag) < 1e-9, `${name}: ${page.player.getLag()}`);
  }
  const idle = radioPage([RADIO]);
  assert.equal(idle.player.getLag(), 0, "never started");
});

test("replaceAudio releases the old element, whose events reach no handler", async () => {
  const page = radioPage([RADIO]);
  page.player.play(RADIO);
  await page.tick(10);
  const old = page.player.audio;
  page.statuses.length = 0;
  const fresh = page.player.replaceAudio(true);
  assert.equal(page.player.audio, fresh);
  assert.notEqual(fresh, old);
  assert.equal(fresh.crossOrigin, "anonymous");
  assert.equal(fresh.preload, "auto");
  assert.equal(old.hasAttribute("src"), false);
  assert.deepEqual(page.fakeMedia.ops(old).slice(-2), ["pause", "load"]);
  // the stream restarts on the new element
  assert.deepEqual(page.statuses, ["Connecting..."]);
  assert.equal(fresh.getAttribute("src"), `${RADIO.url}?nov=${START_MS + 10}`);
  assert.equal(page.player.isPlaying, true);
  await page.settle();
  assert.deepEqual(page.statuses, ["Connecting...", "Buffering..."], "the new element's start waits");
  for (const type of ["pause", "error", "waiting", "stalled"]) page.fakeMedia.fire(old, type);
  assert.equal(page.player.isPlaying, true);
  assert.deepEqual(page.statuses, ["Connecting...", "Buffering..."]);
  assert.deepEqual(page.logged("warn"), []);
  assert.equal(page.player.replaceAudio(false).crossOrigin, null);
});

test("replaceAudio restarts nothing when stopped, and clears the flag when the station left the list", async () => {
  const page = radioPage([RADIO]);
  page.player.play(RADIO);
  page.player.stop();
  page.statuses.length = 0;
  const fresh = page.player.replaceAudio(true);
  assert.deepEqual(page.fakeMedia.ops(fresh), []);
  assert.deepEqual(page.statuses, []);

  const gone = radioPage([RADIO]);
  gone.player.play(RADIO);
  gone.eval("dataManager").stations = [];
  gone.statuses.length = 0;
  const next = gone.player.replaceAudio(true);
  assert.deepEqual(gone.fakeMedia.ops(next), []);
  assert.equal(gone.player.isPlaying, false);
  assert.equal(gone.player.currentStationId, 2);
});
