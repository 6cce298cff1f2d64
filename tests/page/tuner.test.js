"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { WWW } = require("./harness");
const { playbackPage, radioPage, stationRecord, pointer, TUNER_HTML } = require("./playback-page");

const FM = [
  { id: 2, shortName: "Radio", mhz: 88.6 },
  { id: 3, shortName: "Rock", mhz: 92.3 },
  { id: 4, shortName: "80s", mhz: 99.7 },
];
const AM = [
  { id: "am-a1", name: "Teil 1", mhz: 630 },
  { id: "am-a2", name: "Nachtfunk", mhz: 900 },
  { id: "am-a3", name: "Teil 3", mhz: 1170 },
  { id: "am-a4", name: "Teil 4", mhz: 1440 },
];

// A page with a tuner over the tuner markup; reports and peeks are recorded.
function tunerPage({ fm = FM, am = AM, html, wheelWidth = 200, page: given } = {}) {
  const page = given || playbackPage({ html: html ?? `<!DOCTYPE html><body>${TUNER_HTML}</body>` });
  page.reports = [];
  page.peeks = [];
  page.window.__report = (id) => page.reports.push(id);
  page.window.__peek = (id) => page.peeks.push(id);
  page.captured = [];
  page.window.Element.prototype.setPointerCapture = function capture(id) { page.captured.push([this.id, id]); };
  page.eval("tuner = new Tuner(window.__report, window.__peek)");
  page.tuner = page.eval("tuner");
  const wheel = page.document.getElementById("tuner-wheel");
  if (wheel) Object.defineProperty(wheel, "clientWidth", { configurable: true, value: wheelWidth });
  if (fm) page.tuner.setChannels("fm", fm);
  if (am) page.tuner.setChannels("am", am);
  return page;
}

// What the dial shows.
function shown(page) {
  const doc = page.document;
  return {
    freq: doc.getElementById("tuner-freq").textContent,
    station: doc.getElementById("tuner-station").textContent,
    tuning: doc.body.classList.contains("tuning"),
    on: [...doc.querySelectorAll(".mark.on")].map((mark) => mark.dataset.id),
  };
}

function needleAt(page, freq) {
  page.tuner.freq = freq;
  page.tuner.render();
  return shown(page);
}

function wheelEvent(page, type, x, options = {}) {
  page.document.getElementById("tuner-wheel").dispatchEvent(pointer(page, type, { x, id: 5, ...options }));
}

// A press, moves by the given px 16 ms apart, and a release; then the loop runs to rest.
async function drag(page, moves, { rest = true } = {}) {
  let x = 200;
  wheelEvent(page, "pointerdown", x);
  for (const dx of moves) {
    await page.tick(16);
    x += dx;
    wheelEvent(page, "pointermove", x);
  }
  wheelEvent(page, "pointerup", x);
  if (rest) await page.tick(5000);
}

test("construction: 54 ribs under shade and grip, the band switch, and no drawing yet", () => {
  const page = tunerPage({ fm: null, am: null });
  const wheel = page.document.getElementById("tuner-wheel");
  const classes = [...wheel.children].map((child) => child.className);
  assert.equal(classes.length, 56);
  assert.deepEqual(classes.slice(54), ["tuner-wheel-shade", "tuner-wheel-grip"]);
  assert.ok(classes.slice(0, 54).every((name) => name === "tuner-rib"));
  assert.equal(page.tuner.ribs[0], wheel.children[53], "each rib went in as the first child");
  const readout = page.document.querySelector(".tuner-readout");
  const button = readout.lastElementChild;
  assert.ok(button.classList.contains("band-toggle"));
  assert.equal(button.getAttribute("aria-label"), "FM / AM");
  assert.deepEqual([...button.children].map((span) => [span.className, span.textContent]),
    [["band-on", "FM"], ["band-off", "AM"]]);
  assert.equal(button.classList.contains("hidden"), true, "no AM channels yet");
  assert.equal(page.document.body.dataset.band, "fm");
  assert.equal(page.document.getElementById("tuner").hasAttribute("data-band"), false);
  assert.deepEqual([shown(page).freq, shown(page).station], ["88,6", "Radio"]);
  assert.equal(page.document.getElementById("tuner-scale").children.length, 0);
  assert.deepEqual(page.logged("log", "[Tuner]"), ["[Tuner] Loading..."]);
  page.tuner.setChannels("am", AM);
  assert.equal(button.classList.contains("hidden"), false, "shown once the other band has channels");
});

test("with the page's stylesheet the band switch is out of display while the other band is empty", () => {
  const css = fs.readFileSync(path.join(WWW, "styles.css"), "utf8");
  const page = tunerPage({ am: null, html: `<!DOCTYPE html><head><style>${css}</style></head><body>${TUNER_HTML}</body>` });
  const button = page.document.querySelector(".band-toggle");
  // jsdom ranks its own [hidden] rule among the page's rules, where the web view lets the
  // page's `.band-toggle { display: flex }` win over it: only the page's class hides there.
  const look = () => [button.classList.contains("hidden"), page.window.getComputedStyle(button).display];
  assert.deepEqual(look(), [true, "none"], "AM empty");
  page.tuner.setChannels("am", AM);
  assert.deepEqual(look(), [false, "flex"], "AM has channels");
  page.tuner.setChannels("am", []);
  assert.deepEqual(look(), [true, "none"], "AM empty again");
});

test("the scales: 41 FM ticks with 11 numbers, 54 AM ticks with 6, names alternating rows", () => {
  const page = tunerPage();
  const scale = page.document.getElementById("tuner-scale");
  const read = () => {
    const track = scale.querySelector(".tuner-track");
    return {
      parts: [...scale.children].map((child) => child.className),
      ticks: track.querySelectorAll(".tick").length,
      major: track.querySelectorAll(".tick.major").length,
      numbers: [...track.querySelectorAll(".num")].map((n) => n.textContent),
      marks: [...track.querySelectorAll(".mark")].map((m) =>
        [m.classList.contains("high") ? "high" : "low", m.dataset.id, m.innerHTML]),
      last: track.lastElementChild.className,
    };
  };
  const fm = read();
  assert.deepEqual(fm.parts, ["tuner-glass", "tuner-track"]);
  assert.deepEqual([fm.ticks, fm.major], [41, 11]);
  assert.deepEqual(fm.numbers, ["88", "90", "92", "94", "96", "98", "100", "102", "104", "106", "108"]);
  assert.deepEqual(fm.marks, [["high", "2", "Radio"], ["low", "3", "Rock"],
    ["high", "4", '80<span class="lc">s</span>']]);
  assert.equal(fm.last, "needle");
  const firstTick = scale.querySelector(".tick");
  assert.ok(Math.abs(parseFloat(firstTick.style.left) - (0.5 / 20.5) * 100) < 1e-3);
  page.tuner.setBand("am");
  const am = read();
  assert.deepEqual([am.ticks, am.major], [54, 6]);
  assert.deepEqual(am.numbers, ["6", "8", "10", "12", "14", "16"]);
  assert.deepEqual(am.marks.map(([row]) => row), ["high", "low", "high", "low"]);
  const mark = scale.querySelector('.mark[data-id="am-a2"]');
  assert.ok(Math.abs(parseFloat(mark.style.left) - (380 / 1100) * 100) < 1e-3);
});

test("readout: FM with one decimal and a comma, AM in steps of 9 kHz", () => {
  const page = tunerPage();
  const cases = [
    [88.7, "88,6", "Radio"],
    [88.9, "88,9", "· · ·"],
    [100, "100,0", "· · ·"],
    [93.05, "93,1", "· · ·"],
    [87.5, "87,5", "· · ·"],
  ];
  for (const [freq, text, station] of cases) {
    const view = needleAt(page, freq);
    assert.deepEqual([view.freq, view.station], [text, station], `${freq}`);
  }
  page.tuner.setBand("am");
  const amCases = [[1000, "999"], [520, "522"], [1620, "1620"], [630, "630"], [900, "900"], [1170, "1170"],
    [1440, "1440"], [700, "702"]];
  for (const [freq, text] of amCases) assert.equal(needleAt(page, freq).freq, text, `${freq} kHz`);
  assert.equal(page.document.querySelector(".tuner-freq small").textContent, "kHz");
});

test("a channel is locked under the needle closer than half a step", () => {
  const page = tunerPage({ fm: [{ id: 1, shortName: "Eins", mhz: 88.5 }], am: [{ id: "a", name: "A", mhz: 640 }] });
  const cases = [
    [88.5, true], [88.74, true], [88.75, false], [88.26, true], [88.25, false],
  ];
  for (const [freq, locked] of cases) {
    const view = needleAt(page, freq);
    assert.deepEqual([view.tuning, view.on, view.station], locked ? [false, ["1"], "Eins"] : [true, [], "· · ·"], `${freq}`);
    assert.equal(view.freq, locked ? "88,5" : page.eval("TUNER_BANDS.fm").fmt(freq));
  }
  page.tuner.setBand("am");
  for (const [freq, locked] of [[649.9, true], [650, false], [630.1, true], [630, false]]) {
    assert.equal(needleAt(page, freq).tuning, !locked, `${freq} kHz`);
  }
});

test("midway between two channels the lower one is nearest, and the wheel comes to rest there", async () => {
  const cases = [
    [[{ id: "lo", shortName: "Lo", mhz: 90 }, { id: "hi", shortName: "Hi", mhz: 91 }], 90.5, "lo"],
    [FM, (88.6 + 92.3) / 2, 2],
    [FM, 90.46, 3],
  ];
  for (const [fm, freq, id] of cases) {
    const page = tunerPage({ fm });
    page.tuner.freq = freq;
    assert.equal(page.tuner.nearest().id, id, `${freq}`);
    await drag(page, []);
    assert.deepEqual(page.reports, [id], `${freq}`);
    assert.equal(page.tuner.freq, page.tuner.nearest().mhz);
  }
});

test("drags: 24 px lower FM by 1 MHz, 12 px lower AM by 20 kHz, and the band's ends hold", async () => {
  const cases = [
    ["fm", 95, [24], 94],
    ["fm", 95, [-12, -12], 96],
    ["fm", 88.6, [48], 87.5],
    ["am", 1000, [12], 980],
    ["am", 1600, [-36], 1620],
  ];
  for (const [band, start, moves, expected] of cases) {
    const page = tunerPage();
    page.tuner.setBand(band);
    page.tuner.freq = start;
    await drag(page, moves, { rest: false });
    assert.ok(Math.abs(page.tuner.freq - expected) < 1e-9, `${band} ${start} ${moves}: ${page.tuner.freq}`);
    assert.deepEqual(page.captured, [["tuner-wheel", 5]]);
  }
});

test("at rest the wheel reports a new channel once; a press without a move reports nothing new", async () => {
  const page = tunerPage();
  page.tuner.tuneTo(2, false);
  await drag(page, []);
  assert.deepEqual(page.reports, [], "snapped back to the tuned channel");
  // four steps of 1 MHz up, then a rest before the release: no glide
  await drag(page, [-24, -24, -24, -24, 0]);
  assert.equal(page.tuner.freq, 92.3);
  assert.deepEqual(page.reports, [3]);
  await drag(page, [2, 0]);
  assert.deepEqual(page.reports, [3], "coming to rest on it again reports nothing");
  assert.equal(page.tuner.running, false);
});

test("a wheel held still asks for no animation frames; moves draw at once and the release glides", async () => {
  const page = tunerPage();
  page.tuner.tuneTo(2, false);
  await page.tick(100);
  wheelEvent(page, "pointerdown", 200);
  await page.tick(500);
  assert.deepEqual(page.clock.pending(), [], "nothing runs while the wheel is held still");
  wheelEvent(page, "pointermove", 152);
  assert.equal(shown(page).freq, "90,6", "a move draws without waiting for a frame");
  assert.deepEqual(page.clock.pending(), []);
  await page.tick(16);
  wheelEvent(page, "pointermove", 146);
  wheelEvent(page, "pointerup", 146);
  assert.equal(page.tuner.running, true, "the release starts the glide");
  await page.tick(16);
  assert.ok(page.tuner.freq > 90.85, "it glides on from 90.85 MHz");
  await page.tick(5000);
  assert.equal(page.tuner.freq, 92.3, "and comes to rest on the next channel");
  assert.deepEqual(page.reports, [3]);
  assert.equal(page.tuner.running, false);
});

test("a release glides on with the speed of the last move, slows by 0.93 a frame, then snaps", async () => {
  const page = tunerPage();
  page.tuner.tuneTo(4, false);
  page.tuner.freq = 96;
  await drag(page, [-12], { rest: false });
  assert.equal(page.tuner.vel, 0.5, "0.5 MHz in 16 ms");
  await page.tick(16);
  assert.equal(page.tuner.freq, 97);
  assert.ok(Math.abs(page.tuner.vel - 0.5 * 0.93) < 1e-12);
  await page.tick(5000);
  assert.equal(page.tuner.freq, 99.7);
  assert.deepEqual(page.reports, []);

  // a glide into the band's end stays there until slow, then snaps back to the outermost channel
  const edge = tunerPage();
  edge.tuner.tuneTo(2, false);
  await drag(edge, [48], { rest: false });
  await edge.tick(16 * 60);
  assert.equal(edge.tuner.freq, 87.5);
  assert.ok(Math.abs(edge.tuner.vel) > 0.002);
  await edge.tick(5000);
  assert.equal(edge.tuner.freq, 88.6);
  assert.deepEqual(edge.reports, []);
});

test("the snap covers 0.16 of the distance each frame and ends on the goal exactly", async () => {
  const page = tunerPage({ fm: [{ id: 1, shortName: "E", mhz: 90 }] });
  page.tuner.freq = 90.25;
  page.tuner.kick();
  await page.tick(16);
  assert.ok(Math.abs(page.tuner.freq - (90.25 - 0.16 * 0.25)) < 1e-12);
  let frames = 1;
  while (page.tuner.running) {
    await page.tick(16);
    frames += 1;
  }
  assert.equal(page.tuner.freq, 90);
  assert.equal(frames, 25, "from half a step away the snap ends in the 25th frame");
  assert.deepEqual(page.reports, [1]);
});

test("the band switch: first visit at the first channel, return where the band was left; each reports", async () => {
  const page = tunerPage();
  page.tuner.tuneTo(3, false);
  page.tuner.freq = 92.5;
  const button = page.document.querySelector(".band-toggle");
  button.click();
  assert.equal(page.tuner.band, "am");
  assert.equal(page.tuner.freq, 630);
  assert.deepEqual(page.reports, ["am-a1"]);
  assert.deepEqual([...button.children].map((span) => span.textContent), ["AM", "FM"]);
  assert.equal(page.document.getElementById("tuner").dataset.band, "am");
  assert.equal(page.document.body.dataset.band, "am");
  assert.equal(shown(page).freq, "630");
  page.tuner.freq = 1000;
  button.click();
  assert.equal(page.tuner.freq, 92.5);
  assert.deepEqual(page.reports, ["am-a1", 3], "the channel nearest to the needle, without animation");
  assert.equal(page.document.querySelector(".tuner-freq small").textContent, "MHz");
  page.tuner.setBand("fm");
  page.tuner.setBand("lw");
  assert.deepEqual(page.reports, ["am-a1", 3]);
  button.click();
  assert.equal(page.tuner.freq, 1000, "AM kept its needle");
  assert.deepEqual(page.reports, ["am-a1", 3, "am-a2"]);
});

test("a band without channels: the switch starts at its lower end and reports nothing", () => {
  const page = tunerPage({ am: null });
  page.tuner.setBand("am");
  assert.equal(page.tuner.freq, 520);
  assert.deepEqual(page.reports, []);
  assert.deepEqual([shown(page).freq, shown(page).station, shown(page).tuning], ["522", "· · ·", true]);
});

test("tuneTo moves across bands without a report; the band left keeps its needle", async () => {
  for (const animate of [false, true]) {
    const page = tunerPage();
    page.tuner.tuneTo(4, false);
    page.tuner.tuneTo("am-a3", animate);
    assert.equal(page.tuner.band, "am");
    assert.equal(page.tuner.tunedId, "am-a3");
    assert.equal(page.tuner.lastFreq.fm, 99.7);
    await page.tick(3000);
    assert.equal(page.tuner.freq, 1170);
    assert.deepEqual(page.reports, [], `animate ${animate}`);
    assert.equal(page.document.getElementById("tuner").classList.contains("peek"), false);
    page.tuner.tuneTo("4", animate);
    assert.equal(page.tuner.band, "am", "ids are compared without conversion");
    page.tuner.setBand("fm");
    assert.equal(page.tuner.freq, 99.7);
    assert.deepEqual(page.reports, [4]);
  }
});

test("the peek overlay: up at a press, follows the nearest channel, down 1100 ms after rest", async () => {
  const page = tunerPage();
  page.tuner.tuneTo(2, false);
  const root = page.document.getElementById("tuner");
  wheelEvent(page, "pointerdown", 200);
  assert.ok(root.classList.contains("peek"));
  assert.deepEqual(page.peeks, [2]);
  await page.tick(16);
  wheelEvent(page, "pointermove", 110);
  assert.deepEqual(page.peeks, [2, 3]);
  await page.tick(16);
  wheelEvent(page, "pointermove", 110);
  wheelEvent(page, "pointerup", 110);
  while (page.tuner.running) await page.tick(16);
  assert.ok(root.classList.contains("peek"));
  await page.tick(1099);
  assert.ok(root.classList.contains("peek"));
  await page.tick(1);
  assert.equal(root.classList.contains("peek"), false);
  assert.equal(page.tuner.peeking, false);

  // a press within the 1100 ms keeps it up and shows the nearest again
  await drag(page, [], { rest: false });
  while (page.tuner.running) await page.tick(16);
  await page.tick(800);
  wheelEvent(page, "pointerdown", 200);
  await page.tick(800);
  assert.ok(root.classList.contains("peek"));
  assert.deepEqual(page.peeks, [2, 3, 3, 3]);
  wheelEvent(page, "pointerup", 200);
  await page.tick(5000);
  assert.equal(root.classList.contains("peek"), false);
});

test("a drag released outside the window ends at the loss of the capture or at a move without a button", async () => {
  const endings = [
    ["the wheel loses its capture", (page) => wheelEvent(page, "lostpointercapture", 150, { buttons: 0 })],
    ["a move without a pressed button", (page) => wheelEvent(page, "pointermove", 150, { buttons: 0 })],
  ];
  for (const [name, end] of endings) {
    const page = tunerPage();
    page.tuner.tuneTo(2, false);
    const root = page.document.getElementById("tuner");
    const down = new page.window.PointerEvent("pointerdown", { clientX: 200, pointerId: 5, buttons: 1, bubbles: true,
      cancelable: true });
    page.document.getElementById("tuner-wheel").dispatchEvent(down);
    assert.equal(down.defaultPrevented, true, `${name}: the press starts no text selection or native drag`);
    await page.tick(16);
    wheelEvent(page, "pointermove", 110);
    const held = page.tuner.freq;
    assert.ok(Math.abs(held - 92.35) < 1e-9, `${name}: 90 px to the left raise the needle by 3.75 MHz`);
    end(page);
    assert.equal(page.tuner.dragging, false, `${name}: the wheel is let go`);
    assert.equal(page.tuner.freq, held, `${name}: the ending move does not turn the wheel`);
    await page.tick(5000);
    assert.equal(page.tuner.running, false, `${name}: the wheel came to rest`);
    const rest = FM.find((channel) => channel.mhz === page.tuner.freq);
    assert.ok(rest && rest.id !== 2, `${name}: it glided on and settled on a channel, at ${page.tuner.freq}`);
    assert.deepEqual(page.reports, [rest.id], name);
    assert.equal(root.classList.contains("peek"), false, `${name}: the peek overlay went down`);
    // The bare pointer over the wheel later turns nothing.
    wheelEvent(page, "pointermove", 40, { buttons: 0 });
    wheelEvent(page, "pointermove", 10, { buttons: 0 });
    await page.tick(1000);
    assert.equal(page.tuner.freq, rest.mhz, `${name}: a bare move turns nothing`);
  }
});

test("ribs: at angle 0 on the middle line at full size; the back half hidden, keeping its transform", () => {
  const page = tunerPage({ wheelWidth: 200 });
  const ribs = page.tuner.ribs;
  page.tuner.freq = 0;
  page.tuner.render();
  assert.equal(ribs[0].style.transform, "translateX(98.0px) scaleX(1.000)");
  assert.equal(parseFloat(ribs[0].style.opacity), 1);
  // rib i stands at i / 54 of the turn: 86.7° shows, 93.3° to 266.7° (cos <= 0.02) do not
  const c13 = Math.cos((13 / 54) * 2 * Math.PI);
  assert.equal(ribs[13].style.opacity, (0.2 + 0.8 * c13).toFixed(3));
  assert.equal(ribs[13].style.transform,
    `translateX(${(100 + 97 * Math.sin((13 / 54) * 2 * Math.PI) - 2).toFixed(1)}px) scaleX(${(0.3 + 0.7 * c13).toFixed(3)})`);
  const hidden = [...ribs].map((rib, i) => [i, rib.style.opacity]).filter(([, opacity]) => opacity === "0").map(([i]) => i);
  assert.deepEqual(hidden, Array.from({ length: 27 }, (_, k) => 14 + k));
  const before = ribs[0].style.transform;
  page.tuner.freq = (Math.PI / 0.65) * 0.5;
  page.tuner.render();
  assert.equal(ribs[0].style.opacity, "0", "turned to the back");
  assert.equal(ribs[0].style.transform, before);
  const narrow = tunerPage({ wheelWidth: 0 });
  narrow.tuner.render();
  assert.ok(narrow.tuner.ribs.every((rib) => rib.style.transform === "" && rib.style.opacity === ""));
});

// Layout stand-in: the dial window is 442 px wide, the track 16 px in from each side (1 MHz =
// 20 px); a name is 0.6 of its font size wide per letter plus its letter spacing.
function stubLayout(page) {
  const window = page.window;
  const scale = page.document.getElementById("tuner-scale");
  scale.getBoundingClientRect = () => ({ left: 0, right: 442, width: 442, top: 0, bottom: 84, height: 84 });
  window.getComputedStyle = (el) => ({ fontSize: el.style.fontSize || "12px" });
  window.HTMLElement.prototype.getBoundingClientRect = function box() {
    if (!this.classList.contains("mark")) return { left: 0, right: 0, width: 0, top: 0, bottom: 0, height: 0 };
    const size = parseFloat(this.style.fontSize) || 12;
    const spacing = this.style.letterSpacing ? parseFloat(this.style.letterSpacing) : 0.08;
    const width = this.textContent.length * size * (0.6 + spacing);
    const centre = 16 + (parseFloat(this.style.left) / 100) * 410;
    const left = centre - width / 2 + (parseFloat(this.style.marginLeft) || 0);
    return { left, right: left + width, width, top: 0, bottom: 12, height: 12 };
  };
}

async function fitted(fm) {
  const page = tunerPage({ fm: null });
  stubLayout(page);
  page.tuner.setChannels("fm", fm);
  await page.tick(16);
  return [...page.document.querySelectorAll(".mark")].map((mark) =>
    [mark.dataset.id, mark.style.fontSize, mark.style.letterSpacing, mark.style.marginLeft]);
}

test("fitMarks moves names 6 px inside the window and shrinks crowded rows in 0.5 px steps", async () => {
  const at = (mhz) => Math.round(mhz * 1e6) / 1e6;
  // "LEFTEDGE" at 87.5: 65.28 px wide around x = 16, so its left edge is 22.64 px short
  const edges = await fitted([{ id: "l", shortName: "LEFTEDGE", mhz: 87.5 }, { id: "r", shortName: "RIGHT", mhz: 108 }]);
  assert.deepEqual(edges.map(([id, size, spacing, margin]) => [id, size, spacing, at(parseFloat(margin))]),
    [["l", "", "", 22.64], ["r", "", "", -10.4]]);
  const cases = [
    // two names of one row 40 px apart: 11.5 px leaves a gap of at least 8 px
    [[{ id: "a", shortName: "AAAA", mhz: 95 }, { id: "b", shortName: "B", mhz: 95.5 }, { id: "c", shortName: "CCCC", mhz: 97 }], "11.5px"],
    // 20 px apart: no size fits, the names end at 8 px
    [[{ id: "a", shortName: "AAAA", mhz: 95 }, { id: "b", shortName: "B", mhz: 95.5 }, { id: "c", shortName: "CCCC", mhz: 96 }], "8px"],
    // apart enough: the style sheet's size and spacing stay
    [[{ id: "a", shortName: "AAAA", mhz: 90 }, { id: "b", shortName: "B", mhz: 95.5 }, { id: "c", shortName: "CCCC", mhz: 100 }], ""],
  ];
  for (const [fm, size] of cases) {
    const marks = await fitted(fm);
    assert.deepEqual(marks.map(([, s, spacing]) => [s, spacing]), Array(3).fill([size, size ? "0.04em" : ""]), size);
  }
});

test("without the wheel: no ribs, no band switch, but channels, tuneTo and drawing work", () => {
  const html = `<!DOCTYPE html><body>${TUNER_HTML.replace(/<div id="tuner-wheel"[\s\S]*?<\/div>\s*<\/div>/, "")}</body>`;
  const page = tunerPage({ html });
  assert.equal(page.document.getElementById("tuner-wheel"), null);
  assert.equal(page.document.querySelector(".band-toggle"), null);
  assert.equal(page.tuner.ribs.length, 0);
  page.tuner.tuneTo(3, false);
  assert.deepEqual(shown(page), { freq: "92,3", station: "Rock", tuning: false, on: ["3"] });
  const bare = tunerPage({ html: "<!DOCTYPE html><body></body>" });
  bare.tuner.tuneTo("am-a2", false);
  assert.equal(bare.tuner.freq, 900);
  assert.equal(bare.document.body.dataset.band, "am");
});

test("renderTunerPeek: the song, else the channel's name and poster; a late cover only for the shown channel", async () => {
  const page = radioPage([stationRecord(2, "zentrova_80s", {
    shortName: "80s", nowPlaying: { id: "s1", title: "Song", artist: "Band", art: "https://127.0.0.1:8443/s1.jpg" } })]);
  page.eval(`hub = new ChannelHub();
    hub.setBand("fm", RadioChannel.fromStations(dataManager.stations));
    hub.setBand("am", amBandChannels());`);
  let answer;
  page.eval("dataManager").mediaProvider = { getMedia: () => new Promise((resolve) => { answer = resolve; }) };
  tunerPage({ page, fm: page.eval("hub.bands.fm"), am: page.eval("hub.bands.am") });
  const doc = page.document;
  const overlay = () => [doc.getElementById("peek-station").innerHTML, doc.getElementById("peek-title").textContent,
    doc.getElementById("peek-artist").textContent, doc.getElementById("peek-cover").getAttribute("src")];
  page.eval("renderTunerPeek('am-a2')");
  assert.deepEqual(overlay(), ["Nachtfunk", "Nachtfunk", "", "am/a2/poster.jpg"]);
  page.tuner.peekId = 2;
  page.eval("renderTunerPeek(2)");
  assert.deepEqual(overlay(), ['80<span class="lc">s</span>', "Song", "Band", "https://127.0.0.1:8443/s1.jpg"]);
  await page.settle();
  answer({ album_cover: "https://127.0.0.1:8444/cover.jpg" });
  await page.settle();
  assert.equal(overlay()[3], "https://127.0.0.1:8444/cover.jpg");
  page.eval("renderTunerPeek(2)");
  page.tuner.peekId = "am-a1";
  await page.settle();
  answer({ album_cover: "https://127.0.0.1:8444/late.jpg" });
  await page.settle();
  assert.equal(overlay()[3], "https://127.0.0.1:8443/s1.jpg", "dropped: the overlay moved on");
  page.eval("renderTunerPeek('nope')");
  assert.equal(overlay()[1], "Song");
});
