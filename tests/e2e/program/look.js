"use strict";
// What the look tests read from a screenshot of the main window: the tuner panel's top edge,
// round buttons found by their colour, the sheet over the page, and strips that must hold only
// the background; the wait for a window that has stopped changing, a bare web view's shot of a
// page and the pixels two shots differ in. Not a test file: look-*.test.js use it.
const path = require("node:path");
const { colourDistance, until, startSession, paths } = require("../support");
const { artifactsDir } = require("./player");

const BRAND_RED = { r: 0xd4, g: 0x20, b: 0x2e };
const PANEL_TOP = { r: 0x22, g: 0x15, b: 0x18 };
const PANEL_BOTTOM = { r: 0x17, g: 0x0e, b: 0x10 };
const SHEET = { r: 22, g: 16, b: 18, a: 0.92 };
const BACKDROP_ALPHA = 0.45;

// `top` seen through an alpha `a` over `under`.
function over(top, a, under) {
  return {
    r: Math.round(top.r * a + under.r * (1 - a)),
    g: Math.round(top.g * a + under.g * (1 - a)),
    b: Math.round(top.b * a + under.b * (1 - a)),
  };
}

const BLACK = { r: 0, g: 0, b: 0 };
// The red page seen through a sheet's backdrop, and a sheet's ground above that.
const BACKDROP_ON_RED = over(BLACK, BACKDROP_ALPHA, BRAND_RED);
const SHEET_ON_RED = over(SHEET, SHEET.a, BACKDROP_ON_RED);
const SHEET_ON_PANEL = over(SHEET, SHEET.a, over(BLACK, BACKDROP_ALPHA, PANEL_TOP));

const hex = (c) => `#${[c.r, c.g, c.b].map((v) => v.toString(16).padStart(2, "0")).join("")}`;
const isDark = (c) => Math.max(c.r, c.g, c.b) < 60;

// Within the panel's gradient (a little slack for dithering and the inner highlight).
function isPanelColour(c) {
  const within = (v, lo, hi) => v >= lo - 6 && v <= hi + 6;
  return within(c.r, PANEL_BOTTOM.r, PANEL_TOP.r) && within(c.g, PANEL_BOTTOM.g, PANEL_TOP.g) &&
    within(c.b, PANEL_BOTTOM.b, PANEL_TOP.b);
}

// The first row, from the top, below which a column stays dark down to the window's bottom:
// the tuner panel's top edge (or a sheet's) in that column; null when the bottom row is light.
function darkTopInColumn(shot, x) {
  let top = null;
  for (let y = shot.height - 1; y >= 0; y--) {
    if (!isDark(shot.pixel(x, y))) break;
    top = y;
  }
  return top;
}

// The panel's top edge, in its right margin, where nothing but its ground is drawn (its rounded
// corner puts the edge there about 2 px lower than in the middle).
function panelTop(shot) {
  return darkTopInColumn(shot, shot.width - 12);
}

// Connected parts (8-neighbours) of the pixels `match(pixel)` accepts inside `region`, each as
// its bounding box { x, y, width, height, count } in window coordinates.
function components(shot, match, region = { x: 0, y: 0, width: shot.width, height: shot.height }) {
  const { x: x0, y: y0, width, height } = region;
  const mask = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) if (match(shot.pixel(x0 + x, y0 + y))) mask[y * width + x] = 1;
  }
  const found = [];
  const stack = [];
  for (let start = 0; start < mask.length; start++) {
    if (mask[start] !== 1) continue;
    mask[start] = 2;
    stack.push(start);
    const box = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity, count: 0 };
    while (stack.length) {
      const at = stack.pop();
      const x = at % width;
      const y = (at - x) / width;
      box.count++;
      box.minX = Math.min(box.minX, x);
      box.maxX = Math.max(box.maxX, x);
      box.minY = Math.min(box.minY, y);
      box.maxY = Math.max(box.maxY, y);
      for (let dy = -1; dy <= 1; dy++) {
        for (let dx = -1; dx <= 1; dx++) {
          const nx = x + dx;
          const ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const next = ny * width + nx;
          if (mask[next] === 1) {
            mask[next] = 2;
            stack.push(next);
          }
        }
      }
    }
    found.push({ x: x0 + box.minX, y: y0 + box.minY, width: box.maxX - box.minX + 1, height: box.maxY - box.minY + 1, count: box.count });
  }
  return found;
}

// Round parts of about `diameter` px (bounding box within `slack` of it on both sides).
function circles(shot, match, diameter, region, slack = 3) {
  return components(shot, match, region)
    .filter((c) => Math.abs(c.width - diameter) <= slack && Math.abs(c.height - diameter) <= slack)
    .map((c) => ({ ...c, cx: Math.round(c.x + c.width / 2), cy: Math.round(c.y + c.height / 2) }));
}

// Discs of `radius` px: centres where, all around, a pixel 4 px inside the rim and one 4 px
// outside it pass `edge(inside, outside)` in at least 80 % of 32 directions (whatever lies in the
// middle, an icon or a glyph, is not looked at). Neighbouring hits are merged into one centre.
function discs(shot, radius, edge, region) {
  const ring = (r) => Array.from({ length: 32 }, (_, i) => [Math.round(Math.cos((i * Math.PI) / 16) * r), Math.round(Math.sin((i * Math.PI) / 16) * r)]);
  const inner = ring(radius - 4);
  const outer = ring(radius + 4);
  const reach = radius + 5;
  const x0 = Math.max(region.x, reach);
  const y0 = Math.max(region.y, reach);
  const x1 = Math.min(region.x + region.width, shot.width - reach);
  const y1 = Math.min(region.y + region.height, shot.height - reach);
  const at = (x, y) => {
    const i = (y * shot.width + x) * 3;
    return { r: shot.data[i], g: shot.data[i + 1], b: shot.data[i + 2] };
  };
  const clusters = [];
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      let misses = 0;
      for (let k = 0; k < 32 && misses <= 6; k++) {
        if (!edge(at(x + inner[k][0], y + inner[k][1]), at(x + outer[k][0], y + outer[k][1]))) misses++;
      }
      if (misses > 6) continue;
      const near = clusters.find((c) => Math.hypot(c.sx / c.n - x, c.sy / c.n - y) <= 6);
      if (near) {
        near.sx += x;
        near.sy += y;
        near.n++;
      } else {
        clusters.push({ sx: x, sy: y, n: 1 });
      }
    }
  }
  return clusters.map((c) => ({ cx: Math.round(c.sx / c.n), cy: Math.round(c.sy / c.n), radius }))
    .sort((a, b) => a.cy - b.cy || a.cx - b.cx);
}

// The action buttons' circles: black at 16 % over whatever red lies behind them.
function actionCircles(shot, diameter, region) {
  const darker = (inside, outside) => {
    const ratio = inside.r / Math.max(1, outside.r);
    return ratio > 0.76 && ratio < 0.92 && inside.r > inside.g + 80 && outside.r > outside.g + 100;
  };
  return discs(shot, diameter / 2, darker, region).sort((a, b) => a.cx - b.cx);
}

// The top edge of the sheet over the page, found by its handle (a 38 × 4 px bar of white at
// 28 % on the sheet's dark ground, 10 px below its top, in the middle), while the backdrop
// darkens the header; null while no sheet is up.
function sheetTop(shot) {
  const header = shot.dominantColour({ x: 0, y: 2, width: shot.width, height: 16 }, { bits: 4 });
  if (colourDistance(header, BACKDROP_ON_RED) > 30) return null;
  const middle = Math.floor(shot.width / 2);
  const grey = (c) => Math.abs(c.r - c.g) < 14 && Math.abs(c.g - c.b) < 14 && c.g > 60 && c.g < 130;
  const handleRow = (y) => [-14, -7, 0, 7, 14].every((dx) => grey(shot.pixel(middle + dx, y))) &&
    [-26, 26].every((dx) => !grey(shot.pixel(middle + dx, y)));
  for (let y = shot.height - 1; y >= 4; y--) {
    if (!handleRow(y)) continue;
    let top = y;
    while (top > 0 && handleRow(top - 1)) top--;
    if (y - top + 1 >= 3 && y - top + 1 <= 5) return top - 10;
    y = top;
  }
  return null;
}

// Pixels of a strip that are far from every colour `allowed` lists, as { x, y, hex }.
function strayPixels(shot, region, allowed, tolerance) {
  const stray = [];
  for (let y = region.y; y < region.y + region.height; y++) {
    for (let x = region.x; x < region.x + region.width; x++) {
      const c = shot.pixel(x, y);
      if (!allowed.some((a) => (typeof a === "function" ? a(c) : colourDistance(c, a) <= tolerance))) stray.push({ x, y, hex: c.hex });
    }
  }
  return stray;
}

// The rows from the top that belong to the white logo bar (the first long run of white rows).
function logoBar(shot) {
  const x = 4;
  let start = null;
  for (let y = 0; y < shot.height / 3; y++) {
    const white = colourDistance(shot.pixel(x, y), "#ffffff") < 24;
    if (white && start === null) start = y;
    if (!white && start !== null) return { top: start, bottom: y };
  }
  return null;
}

// Reads the window until `read(shot)` gives the same answer (compared as JSON) in two shots in
// a row; answers { shot, value } of the last one. When it never does, the last shot is kept.
async function steady(session, window, read, what, timeoutMs = 15000) {
  let last = null;
  let lastShot = null;
  try {
    return await until(what, async () => {
      const shot = await session.screenshot(undefined, window);
      lastShot = shot;
      const value = read(shot);
      const key = JSON.stringify(value);
      const same = value !== null && value !== undefined && last === key;
      last = key;
      return same ? { shot, value } : null;
    }, { timeoutMs, intervalMs: 150 });
  } catch (error) {
    lastShot?.writePng(path.join(artifactsDir("look"), `failed-${what.replace(/\W+/g, "-")}.png`));
    throw error;
  }
}

const BARE = path.join(paths.buildDir(), "bench", "bare_webview");
// The engine's two ways of drawing, as the environment of a bare web view chooses them.
// Composited, the engine paints each tile on its GPU painters or on its CPU ones, whichever is
// idle at that moment, and the two blend the panel's round corners differently: without CPU
// painters every tile of every shot is painted the same way.
const DRAWING_MODES = [
  ["painted without compositing", { WEBKIT_DISABLE_COMPOSITING_MODE: "1" }],
  ["composited", { WEBKIT_SKIA_CPU_PAINTING_THREADS: "0" }],
];

// A bare web view's window showing `address`, once `read(shot)` gives one answer in two shots
// in a row; `env` chooses the engine's way of drawing.
async function bareShot(env, address, read) {
  const session = await startSession({ audio: false });
  try {
    const view = session.spawn(BARE, [address], { name: "bare", env });
    const window = await session.windows.find({ pid: view.pid, visible: true }, 20000);
    return (await steady(session, window, read, "a settled window", 20000)).shot;
  } finally {
    await session.stop();
  }
}

// The pixels that differ by more than `slack` levels in any channel: { x, y, by }.
function differing(a, b, slack) {
  const found = [];
  for (let i = 0; i < a.data.length; i += 3) {
    const by = Math.max(...[0, 1, 2].map((c) => Math.abs(a.data[i + c] - b.data[i + c])));
    if (by > slack) found.push({ x: (i / 3) % a.width, y: Math.floor(i / 3 / a.width), by });
  }
  return found;
}

module.exports = {
  steady, bareShot, differing, DRAWING_MODES, BRAND_RED, PANEL_TOP, PANEL_BOTTOM, SHEET_ON_RED, SHEET_ON_PANEL, BACKDROP_ON_RED,
  over, hex, isDark, isPanelColour, darkTopInColumn, panelTop, sheetTop, components, circles, discs, actionCircles, strayPixels, logoBar,
};
