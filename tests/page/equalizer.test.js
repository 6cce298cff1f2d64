"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { radioPage, stationRecord, pointer, EQ_HTML } = require("./playback-page");

const RADIO = stationRecord(2, "zentrova_radio");

async function eqPage({ stored, html, webAudio } = {}) {
  const prefs = stored === undefined ? {} : { zr_eq: typeof stored === "string" ? stored : JSON.stringify(stored) };
  const page = radioPage([RADIO], { prefs, html, webAudio });
  await page.eval("Settings.load()");
  page.eval("equalizer = new Equalizer(radioPlayer)");
  page.eq = page.eval("equalizer");
  page.stored = () => JSON.parse(page.eval("Settings.get('zr_eq')"));
  return page;
}

// What the sheet shows: the marked presets and per band the text and the geometry in percent.
function sheet(page) {
  const doc = page.document;
  return {
    on: [...doc.querySelectorAll(".eq-preset.on")].map((button) => button.dataset.p),
    active: doc.getElementById("eq-btn").classList.contains("active-eq"),
    bands: [...doc.querySelectorAll(".eq-band")].map((column) => ({
      db: column.querySelector(".eq-db").textContent,
      knob: parseFloat(column.querySelector(".eq-knob").style.top),
      top: parseFloat(column.querySelector(".eq-fill").style.top),
      bottom: parseFloat(column.querySelector(".eq-fill").style.bottom),
    })),
  };
}

function near(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) < 1e-6, `${what}: ${actual} is not ${expected}`);
}

test("the sheet: six preset buttons in table order and five band columns", async () => {
  const page = await eqPage();
  const buttons = [...page.document.querySelectorAll("#eq-presets > button.eq-preset")];
  assert.deepEqual(buttons.map((b) => [b.textContent, b.dataset.p]),
    ["Normal", "Bass", "Rock", "Pop", "Stimme", "Nacht"].map((name) => [name, name]));
  const columns = [...page.document.querySelectorAll("#eq-bands > div.eq-band")];
  assert.deepEqual(columns.map((column) => [...column.children].map((child) => child.className)),
    Array(5).fill(["eq-db", "eq-track", "eq-hz"]));
  assert.deepEqual(columns.map((column) => [...column.querySelector(".eq-track").children].map((c) => c.className)),
    Array(5).fill(["eq-zero", "eq-fill", "eq-knob"]));
  assert.deepEqual(columns.map((column) => [column.querySelector(".eq-track").dataset.i,
    column.querySelector(".eq-hz").textContent]),
  [["0", "60"], ["1", "230"], ["2", "910"], ["3", "3.6k"], ["4", "14k"]]);
  assert.deepEqual(sheet(page).on, ["Normal"]);
  buttons[2].click();
  assert.deepEqual([...page.eq.gains], [4, 2, -1, 2, 4]);
  assert.deepEqual(sheet(page).on, ["Rock"]);
  assert.deepEqual(page.stored(), { gains: [4, 2, -1, 2, 4], preset: "Rock" });
});

test("the stored setting is taken only with five gains", async () => {
  const cases = [
    ["absent", undefined, [0, 0, 0, 0, 0], "Normal", false],
    ["not JSON", "{", [0, 0, 0, 0, 0], "Normal", false],
    ["not an object", "[1,2,3,4,5]", [0, 0, 0, 0, 0], "Normal", false],
    ["four gains", { gains: [3, 3, 3, 3], preset: null }, [0, 0, 0, 0, 0], "Normal", false],
    ["six gains", { gains: [1, 1, 1, 1, 1, 1], preset: null }, [0, 0, 0, 0, 0], "Normal", false],
    ["five gains, no preset", { gains: [1, -2, 3, -4, 5] }, [1, -2, 3, -4, 5], null, true],
    ["five gains, empty preset", { gains: [1, 1, 1, 1, 1], preset: "" }, [1, 1, 1, 1, 1], null, true],
    ["a preset", { gains: [6, 4, 0, 0, 1], preset: "Bass" }, [6, 4, 0, 0, 1], "Bass", true],
    ["flat", { gains: [0, 0, 0, 0, 0], preset: "Normal" }, [0, 0, 0, 0, 0], "Normal", false],
  ];
  for (const [name, stored, gains, preset, pending] of cases) {
    const page = await eqPage({ stored });
    assert.deepEqual([...page.eq.gains], gains, name);
    assert.equal(page.eq.preset, preset, name);
    assert.equal(page.eq.pending, pending, name);
    const view = sheet(page);
    assert.deepEqual(view.on, preset ? [preset] : [], name);
    assert.equal(view.active, pending, name);
    assert.deepEqual(view.bands.map((band) => band.db), gains.map((g) => (g > 0 ? "+" : "") + g + " dB"), name);
    assert.equal(page.webAudio.contexts.length, 0, `${name}: no audio context before a gesture`);
  }
});

test("setBand rounds halves up, clamps to ±12, stores at once, and detects presets", async () => {
  const page = await eqPage();
  const cases = [[2.5, 3], [-2.5, -2], [2.4, 2], [-0.4, 0], [0.5, 1], [13, 12], [-40, -12], [-12.5, -12]];
  for (const [value, gain] of cases) {
    page.eq.setBand(1, value);
    assert.equal(page.eq.gains[1], gain, `${value}`);
    assert.ok(Object.is(page.eq.gains[1], gain), `${value}: no negative zero`);
    assert.deepEqual(page.stored(), { gains: [0, gain, 0, 0, 0], preset: gain === 0 ? "Normal" : null });
  }
  [4, 2, -1, 2, 4].forEach((gain, i) => page.eq.setBand(i, gain));
  assert.equal(page.eq.preset, "Rock");
  assert.deepEqual(sheet(page).on, ["Rock"]);
  page.eq.setBand(4, 3);
  assert.equal(page.eq.preset, null);
  assert.deepEqual(sheet(page).on, []);
  assert.deepEqual(page.stored(), { gains: [4, 2, -1, 2, 3], preset: null });
});

test("knob, fill and value text follow the gain", async () => {
  const page = await eqPage({ stored: { gains: [6, 0, -4, 12, -12], preset: null } });
  const expected = [
    { db: "+6 dB", knob: 25, top: 25, bottom: 50 },
    { db: "0 dB", knob: 50, top: 50, bottom: 50 },
    { db: "-4 dB", knob: 50 + 100 / 6, top: 50, bottom: 50 - 100 / 6 },
    { db: "+12 dB", knob: 0, top: 0, bottom: 50 },
    { db: "-12 dB", knob: 100, top: 50, bottom: 0 },
  ];
  sheet(page).bands.forEach((band, i) => {
    assert.equal(band.db, expected[i].db);
    for (const key of ["knob", "top", "bottom"]) near(band[key], expected[i][key], `band ${i} ${key}`);
  });
});

test("a drag on a track captures the pointer and sets the band from its height", async () => {
  const page = await eqPage();
  const track = page.document.querySelector('.eq-track[data-i="2"]');
  track.getBoundingClientRect = () => ({ top: 100, bottom: 300, height: 200, left: 0, right: 20, width: 20 });
  const captured = [];
  track.setPointerCapture = (id) => captured.push(id);
  const writes = () => page.prefs.callsOf("set").filter((call) => call.key === "zr_eq").length;
  const gainAt = (type, y) => {
    track.dispatchEvent(pointer(page, type, { y, id: 7 }));
    return page.eq.gains[2];
  };
  assert.equal(gainAt("pointerdown", 100), 12, "top edge");
  assert.deepEqual(captured, [7]);
  assert.equal(sheet(page).bands[2].db, "+12 dB");
  assert.equal(gainAt("pointermove", 200), 0, "middle");
  assert.equal(gainAt("pointermove", 150), 6);
  assert.equal(gainAt("pointermove", 420), -12, "beyond the bottom");
  assert.equal(sheet(page).bands[2].db, "-12 dB");
  assert.equal(writes(), 4, "every move is stored");
  assert.equal(gainAt("pointerup", 420), -12);
  assert.equal(gainAt("pointermove", 100), -12, "no drag after the release");
  gainAt("pointerdown", 200);
  gainAt("pointercancel", 200);
  assert.equal(gainAt("pointermove", 120), 0, "no drag after a cancel");
});

test("a setting that is not flat routes a fresh cross-origin element through five filters", async () => {
  const page = await eqPage();
  page.player.play(RADIO);
  const plain = page.player.audio;
  page.statuses.length = 0;
  page.eq.setPreset("Bass");
  const [ctx] = page.webAudio.contexts;
  assert.equal(page.webAudio.contexts.length, 1);
  assert.equal(ctx.resumes, 1, "a suspended context is resumed");
  const routed = page.player.audio;
  assert.notEqual(routed, plain);
  assert.equal(routed.crossOrigin, "anonymous");
  assert.deepEqual(page.statuses, ["Connecting..."], "the stream restarts on the new element");
  const [source] = page.webAudio.sources;
  assert.equal(source.element, routed);
  const filters = page.webAudio.filters;
  assert.deepEqual(filters.map((f) => [f.type, f.frequency.value, f.Q.value]),
    [["lowshelf", 60, 1], ["peaking", 230, 1], ["peaking", 910, 1], ["peaking", 3600, 1], ["highshelf", 14000, 1]]);
  assert.deepEqual(page.webAudio.connections, [[source, filters[0]], [filters[0], filters[1]],
    [filters[1], filters[2]], [filters[2], filters[3]], [filters[3], filters[4]], [filters[4], ctx.destination]]);
  assert.deepEqual(filters.map((f) => f.gain.targets), [6, 4, 0, 0, 1].map((value) => [{ value, start: 0, timeConstant: 0.05 }]));

  // a further change glides the same filters from the context's time
  ctx.currentTime = 12.5;
  page.eq.setBand(2, 3);
  assert.equal(page.player.audio, routed);
  assert.equal(page.webAudio.filters.length, 5);
  assert.deepEqual(filters[2].gain.targets.at(-1), { value: 3, start: 12.5, timeConstant: 0.05 });
  assert.deepEqual(page.statuses, ["Connecting..."]);
});

test("flat again takes the element out of the routing; each move restarts a playing stream", async () => {
  const page = await eqPage();
  page.player.play(RADIO);
  page.eq.setPreset("Rock");
  page.statuses.length = 0;
  page.eq.setPreset("Normal");
  assert.deepEqual(page.statuses, ["Connecting..."]);
  assert.equal(page.player.audio.crossOrigin, null);
  assert.equal(page.eq.routedEl, null);
  assert.equal(page.eq.filters.length, 0);
  assert.notEqual(page.eq.ctx, null, "the context stays");

  // a drag through flat: 0 (plain) and away again (routed) restarts twice
  const track = page.document.querySelector('.eq-track[data-i="0"]');
  track.getBoundingClientRect = () => ({ top: 0, height: 240, bottom: 240, left: 0, right: 10, width: 10 });
  track.dispatchEvent(pointer(page, "pointerdown", { y: 60 }));
  page.statuses.length = 0;
  track.dispatchEvent(pointer(page, "pointermove", { y: 120 }));
  track.dispatchEvent(pointer(page, "pointermove", { y: 100 }));
  assert.deepEqual(page.statuses, ["Connecting...", "Connecting..."]);
  assert.equal(page.player.audio.crossOrigin, "anonymous");
  assert.equal(page.webAudio.sources.length, 3, "each routing has a fresh element");
  assert.deepEqual(page.logged("warn"), []);
  assert.equal(page.webAudio.contexts.length, 1);
});

test("without Web Audio the setting and the sheet stay and the sound is unfiltered", async () => {
  const cases = [
    ["no AudioContext", () => {}, { webAudio: false }],
    ["no source node", (page) => page.webAudio.failOn("createMediaElementSource"), {}],
    ["no connection", (page) => page.webAudio.failOn("connect"), {}],
  ];
  for (const [name, breakIt, options] of cases) {
    const page = await eqPage(options);
    breakIt(page);
    page.eq.setPreset("Pop");
    assert.equal(page.logged("warn", "[Equalizer] Web Audio unavailable:").length, 1, name);
    assert.deepEqual(page.stored(), { gains: [-1, 2, 4, 2, -1], preset: "Pop" }, name);
    assert.deepEqual(sheet(page).on, ["Pop"], name);
    assert.equal(page.eq.routedEl, null, name);
  }
});

test("without its sheet elements the equalizer renders nothing and still works", async () => {
  const page = await eqPage({ html: "<!DOCTYPE html><body><button id='eq-btn'></button></body>" });
  page.eq.setPreset("Nacht");
  assert.deepEqual(page.stored(), { gains: [3, 1, 0, -2, -4], preset: "Nacht" });
  assert.equal(page.document.querySelectorAll(".eq-preset").length, 0);
  const withSheet = await eqPage({ html: `<!DOCTYPE html><body>${EQ_HTML}</body>` });
  assert.equal(withSheet.document.querySelectorAll(".eq-preset").length, 6);
});
