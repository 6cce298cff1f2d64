"use strict";
// The main page's controls as a user finds them on the 430 × 900 window: where the stylesheet
// lays them out, checked on a screenshot before every click. Also what a user sees of the
// song switch (the tray tooltip) and of the stations' clocks (the stand-in's answers). Not a
// test file: the play-*.test.js files use it.
const fs = require("node:fs");
const path = require("node:path");
const { colourDistance, sleep, until, loudness, bandLevel } = require("../support");
const { BRAND_RED } = require("./player");

// Centres and sizes of the controls in the window (www/styles.css on a 430 × 900 page: the
// action row under the 300 px cover, the tuner's readout row at the bottom).
const LAYOUT = {
  likeButton: { x: 122, y: 557, radius: 22, light: false },
  eqButton: { x: 311, y: 557, radius: 22, light: false },
  playButton: { x: 44, y: 695, radius: 28, light: true },
  // The FM / AM switch: the band on the dial in large letters, the other one small.
  bandSwitch: { x: 357, y: 680, width: 56, height: 28 },
  cover: { x: 65, y: 143, width: 300, height: 300 },
  // The dial window and the middle of the wheel under it.
  scale: { x: 20, y: 740, width: 390, height: 74 },
  wheel: { x: 215, y: 857 },
  // The connection dots in the header, left of the info button: radio host first.
  statusDots: { x: 330, y: 4, width: 64, height: 16 },
};

const lum = (c) => 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;

// Samples a ring of radius r around (x, y), inside the image.
function ring(shot, x, y, r, n = 16) {
  const out = [];
  for (let k = 0; k < n; k++) {
    const a = (2 * Math.PI * k) / n;
    const px = Math.round(x + r * Math.cos(a));
    const py = Math.round(y + r * Math.sin(a));
    if (px >= 0 && py >= 0 && px < shot.width && py < shot.height) out.push(lum(shot.pixel(px, py)));
  }
  return out;
}

// The centre of a round button near `near`: a disc darker (or, `light`, brighter) than what
// surrounds it, found within `search` pixels. Null when there is none.
function findDisc(shot, { x, y, radius, light }, search = 8) {
  const candidates = [];
  for (let cy = y - search; cy <= y + search; cy++) {
    for (let cx = x - search; cx <= x + search; cx++) {
      const inner = ring(shot, cx, cy, radius - 4);
      const outer = ring(shot, cx, cy, radius + 5);
      const score = light ? Math.min(...inner) - Math.max(...outer) : Math.min(...outer) - Math.max(...inner);
      candidates.push({ x: cx, y: cy, score });
    }
  }
  const top = Math.max(...candidates.map((c) => c.score));
  if (top < 5) return null;
  // The centre of the positions that fit best.
  const best = candidates.filter((c) => c.score >= top - 1);
  const mean = (key) => Math.round(best.reduce((sum, c) => sum + c[key], 0) / best.length);
  return { x: mean("x"), y: mean("y"), score: top };
}

// Whether the like button's heart is filled: white at the middle of the button.
function likeMarked(shot) {
  const at = findDisc(shot, LAYOUT.likeButton);
  if (!at) throw new Error("no like button on the screen");
  const middle = shot.meanColour({ x: at.x - 2, y: at.y - 1, width: 5, height: 5 });
  return lum(middle) > 200;
}

// Runs of a row in which the brand red (or text on it) lies, gaps of up to 4 pixels bridged,
// that are at least 12 pixels wide and at least a third red.
function redRuns(shot, y) {
  const runs = [];
  let run = null;
  for (let x = 0; x <= shot.width; x++) {
    const c = x < shot.width ? shot.pixel(x, y) : null;
    const red = c !== null && colourDistance(c, BRAND_RED) < 45;
    if (c !== null && (red || lum(c) > 150)) {
      if (!run) run = { left: x, right: x, red: 0 };
      run.right = x;
      if (red) run.red++;
    } else if (run && (c === null || x - run.right > 4)) {
      const width = run.right - run.left + 1;
      if (width >= 12 && run.red / width >= 0.3) runs.push({ left: run.left, right: run.right });
      run = null;
    }
  }
  return runs;
}

// The pill of the marked preset in the open equalizer sheet: a block of rows that each hold
// one short red run, one above the other (the red page behind the sheet is dimmed by its
// backdrop). Null when the sheet does not show one.
function markedPreset(shot) {
  let rows = [];
  const blocks = [];
  for (let y = 300; y <= shot.height; y++) {
    const runs = y < shot.height ? redRuns(shot, y) : [];
    const one = runs.length === 1 && runs[0].right - runs[0].left + 1 >= 40 && runs[0].right - runs[0].left + 1 <= 130 ? runs[0] : null;
    if (one && (rows.length === 0 || Math.abs(rows.at(-1).left - one.left) <= 4)) {
      rows.push({ y, ...one });
      continue;
    }
    if (rows.length >= 16 && rows.length <= 40) blocks.push(rows);
    rows = one ? [{ y, ...one }] : [];
  }
  if (blocks.length !== 1) return null;
  const [block] = blocks;
  const left = Math.min(...block.map((r) => r.left));
  const right = Math.max(...block.map((r) => r.right));
  return { x: left, y: block[0].y, width: right - left + 1, height: block.length, centreY: Math.round((block[0].y + block.at(-1).y) / 2) };
}

// The preset pills of the marked pill's row, left to right, as [left, right] spans: brighter
// than the sheet around them, 8 px apart.
function presetRow(shot, marked) {
  const y = marked.centreY;
  const ground = lum(shot.pixel(6, y));
  const spans = [];
  let span = null;
  let gap = 0;
  for (let x = 8; x < shot.width - 8; x++) {
    const inMarked = x >= marked.x && x < marked.x + marked.width;
    const pill = inMarked || lum(shot.pixel(x, y)) > ground + 8;
    if (pill) {
      if (!span) span = [x, x];
      span[1] = x;
      gap = 0;
    } else if (span && ++gap >= 4) {
      spans.push(span);
      span = null;
    }
  }
  if (span) spans.push(span);
  return spans.filter(([l, r]) => r - l >= 30);
}

// Index of the marked preset in its row, and the row's pills.
function presetState(shot) {
  const marked = markedPreset(shot);
  if (!marked) return null;
  const pills = presetRow(shot, marked);
  const index = pills.findIndex(([l, r]) => l <= marked.x + 2 && r >= marked.x + marked.width - 3);
  return { marked, pills, index };
}

// Share of the pixels of `region` whose colour differs between two screenshots.
function changedShare(a, b, region) {
  let changed = 0;
  for (let y = region.y; y < region.y + region.height; y++) {
    for (let x = region.x; x < region.x + region.width; x++) {
      if (colourDistance(a.pixel(x, y), b.pixel(x, y)) > 30) changed++;
    }
  }
  return changed / (region.width * region.height);
}

// A user's view of the page, with clicks that first find their control on a screenshot.
class Page {
  constructor(player, artifacts) {
    this.p = player;
    this.artifacts = artifacts;
    this.shots = 0;
  }

  async shot(name) {
    const file = name && this.artifacts ? path.join(this.artifacts, `${String(++this.shots).padStart(2, "0")}-${name}.png`) : undefined;
    return this.p.session.screenshot(file, this.p.main);
  }

  async fail(what) {
    const shot = await this.shot(`failed-${what.replace(/\W+/g, "-")}`);
    throw new Error(`${what} (screenshot ${this.shots} in ${this.artifacts}, ${shot.width}x${shot.height})`);
  }

  async click(x, y) {
    await this.p.session.windows.click(x, y, { window: this.p.main });
  }

  // Clicks a round button of LAYOUT once it is on the screen where the layout puts it.
  async clickButton(name, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const at = findDisc(await this.shot(), LAYOUT[name]);
      if (at) return this.click(at.x, at.y);
      if (Date.now() > deadline) return this.fail(`no ${name} on the screen`);
      await sleep(200);
    }
  }

  // Clicks the band switch once its large letters (the band on the dial) are there.
  async switchBand() {
    const box = LAYOUT.bandSwitch;
    const shot = await this.shot();
    let white = 0;
    for (let y = box.y; y < box.y + box.height; y++) {
      for (let x = box.x; x < box.x + box.width / 2; x++) if (lum(shot.pixel(x, y)) > 220) white++;
    }
    if (white < 40) return this.fail("no band switch on the screen");
    return this.click(box.x + 14, box.y + box.height / 2);
  }

  // Waits until the equalizer sheet has come up and shows a marked preset; its state.
  async presets(timeoutMs = 10000) {
    let last = null;
    try {
      return await until("the equalizer sheet at rest", async () => {
        const state = presetState(await this.shot());
        const same = state && last && state.index === last.index && state.marked.y === last.marked.y;
        last = state;
        return same && state.index >= 0 ? state : null;
      }, { timeoutMs, intervalMs: 150 });
    } catch {
      return this.fail("the equalizer sheet shows no marked preset");
    }
  }

  async openEqualizer() {
    await this.clickButton("eqButton");
    return this.presets();
  }

  // Clicks the preset pill `index` (table order, first row) and waits until it is marked.
  async choosePreset(index) {
    const state = await this.presets();
    const pill = state.pills[index];
    if (!pill) return this.fail(`no preset pill ${index}`);
    await this.click(Math.round((pill[0] + pill[1]) / 2), state.marked.centreY);
    return until(`preset ${index} marked`, async () => {
      const now = presetState(await this.shot());
      return now && now.index === index ? now : null;
    }, { timeoutMs: 10000, intervalMs: 150 });
  }

  // Closes a sheet as a user does: a click on the dimmed page above it.
  async closeSheet() {
    await this.click(215, 60);
    await until("the sheet gone", async () => !markedPreset(await this.shot()), { timeoutMs: 10000, intervalMs: 150 });
  }

  async likeMarked() {
    return likeMarked(await this.shot());
  }

  async waitForLike(marked, timeoutMs = 10000) {
    try {
      await until(`the like button ${marked ? "marked" : "not marked"}`, async () => (await this.likeMarked()) === marked, { timeoutMs, intervalMs: 150 });
    } catch {
      await this.fail(`the like button is not ${marked ? "marked" : "unmarked"}`);
    }
  }

  // The colours of the connection dots in the header, left to right.
  async statusDots() {
    const shot = await this.shot();
    const box = LAYOUT.statusDots;
    const dots = [];
    let inDot = false;
    for (let x = box.x; x < box.x + box.width; x++) {
      let found = null;
      for (let y = box.y; y < box.y + box.height && !found; y++) {
        const c = shot.pixel(x, y);
        // Pure green or pure red: the header's own red is darker.
        if (c.g > 200 && c.r < 100 && c.b < 100) found = "green";
        else if (c.r > 240 && c.g < 40 && c.b < 40) found = "red";
      }
      if (found && !inDot) dots.push(found);
      inDot = Boolean(found);
    }
    return dots;
  }
}

// The song a station has on air as the stand-in reports it to every listener.
async function onAir(radio, id) {
  const answer = await radio.get(`${radio.urls.radio}/api/nowplaying/${id}`);
  const entry = answer.json();
  return { ...entry.now_playing.song, played_at: entry.now_playing.played_at, duration: entry.now_playing.duration, station: entry.station };
}

const tooltipFor = (song) => `ZENTROVA Radio\n${song.artist} \u2013 ${song.title}`;

// The tray tooltip's title text, read every `intervalMs` until `probe` holds; { title, at }.
async function waitForTooltip(tray, probe, timeoutMs = 20000, intervalMs = 50) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const { title } = await tray.toolTip();
    const at = Date.now();
    if (probe(title)) return { title, at };
    if (at > deadline) throw new Error(`the tray tooltip stayed ${JSON.stringify(title)} for ${timeoutMs} ms`);
    await sleep(intervalMs);
  }
}

// The page's regular poll comes every 10 s; from the now-playing requests logged so far, the
// next one due at least `aheadMs` from now, or null while no two polls 10 s apart are logged.
function nextRegularPoll(radio, aheadMs) {
  const times = radio.requests({ path: "/api/nowplaying", where: (e) => e.userAgent === "ZENTROVA-Radio-Desktop" }).map((e) => Date.parse(e.time));
  for (let i = times.length - 1; i > 0; i--) {
    for (let j = i - 1; j >= 0; j--) {
      if (Math.abs(times[i] - times[j] - 10000) < 150) {
        let next = times[i];
        while (next < Date.now() + aheadMs) next += 10000;
        return next;
      }
    }
  }
  return null;
}

// Waits until half a second of what the null sink plays is louder (or, `silent`, quieter)
// than `rms`: the output lags the page by the sound server's buffer.
async function waitForLevel(session, { silent = false, rms = silent ? 0.001 : 0.02, timeoutMs = 15000 } = {}) {
  return until(silent ? "silence" : "sound", async () => {
    const level = (await loudness(await session.audio.record(0.5))).rms;
    return silent ? level < rms : level > rms;
  }, { timeoutMs, intervalMs: 0 });
}

// dB by which a station's drone (its root tone) stands above another station's root in a
// recording: each stand-in station holds one steady tone under its notes.
async function rootAbove(file, rootHz, otherHz) {
  const level = (hz) => bandLevel(file, Math.round(hz * 0.97), Math.round(hz * 1.03));
  return (await level(rootHz)) - (await level(otherHz));
}

// The quotes of an AM episode's clips, from the generated clip table of the page.
function amQuotes(folder) {
  const table = fs.readFileSync(path.join(__dirname, "..", "..", "..", "www", "js", "channels", "amclips.js"), "utf8");
  const block = new RegExp(`${folder}: \\[([\\s\\S]*?)\\]\\s*,\\s*\\n\\s*(?:a\\d|\\})`).exec(table);
  if (!block) throw new Error(`no clips of ${folder} in amclips.js`);
  return [...block[1].matchAll(/"\u201e([^"]*)\u201c"/g)].map((m) => m[1]);
}

module.exports = {
  LAYOUT, Page, findDisc, likeMarked, markedPreset, presetState, changedShare,
  onAir, tooltipFor, waitForTooltip, nextRegularPoll, amQuotes, waitForLevel, rootAbove,
};
