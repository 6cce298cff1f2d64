"use strict";
// What the desktop tests share: finding the mini player's window, where the placement rule puts
// it, and reading the mini page's cover and play button off a screenshot. Not a test file.
const fs = require("node:fs");
const path = require("node:path");
const { Image, colourDistance, sleep, until } = require("../support");

const SCREEN = { width: 1280, height: 1024 };
const MINI = { width: 340, height: 124 };
const MARGIN = 6;
const RED = "#d4202e";
const WHITE = "#ffffff";

// The tray menu as the desktop reads it: [type, text] of each entry, in order.
const TRAY_MENU = [
  ["standard", "Play / Pause"],
  ["standard", "Nächster Sender"],
  ["standard", "Vorheriger Sender"],
  ["separator", ""],
  ["standard", "Fenster öffnen"],
  ["standard", "ZENTROVA Radio beenden"],
];

// Where the mini window opens for a tray click at (x, y) on a single 1280 × 1024 monitor at
// `scale`, in physical pixels: centred on the point, kept 6 logical pixels off the side edges,
// as far above the point when it lies in the lower half of the screen, below it otherwise.
function expectedMiniPosition(x, y, scale = 1) {
  const [width, height, margin] = [MINI.width * scale, MINI.height * scale, MARGIN * scale];
  const centred = x - width / 2;
  const right = SCREEN.width - width - margin;
  const left = margin;
  const top = SCREEN.height / 2 < y ? y - height - margin : y + margin;
  return { x: Math.max(left, Math.min(centred, right)), y: top };
}

// The mini window: the program's other window of its size (X makes it at its first showing).
async function findMini(session, app, main, timeoutMs = 10000, size = MINI) {
  return until("the mini window", async () => {
    for (const id of await session.windows.search({ pid: app.pid })) {
      if (id === main) continue;
      const info = await session.windows.info(id);
      if (info.width === size.width && info.height === size.height) return id;
    }
    return null;
  }, { timeoutMs, intervalMs: 100 });
}

const isShown = (info) => info.viewable;

async function waitShown(session, id, timeoutMs = 10000) {
  return session.windows.waitFor(id, "shown", isShown, timeoutMs);
}

async function waitHidden(session, id, timeoutMs = 10000) {
  return session.windows.waitFor(id, "hidden", (info) => !info.viewable, timeoutMs);
}

// Polls as fast as the X tools answer, for the moments where the time since a change matters.
async function waitHiddenQuickly(session, id, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (!(await session.windows.isViewable(id))) return Date.now();
    await sleep(5);
  }
  throw new Error(`window ${id} still shown after ${timeoutMs} ms`);
}

// Asserts that the window stays hidden for `ms`: a negative can only be watched for a while.
async function staysHidden(session, id, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await session.windows.isViewable(id)) return false;
    await sleep(50);
  }
  return true;
}

// Mini page layout at 340 × 124: the 96 px cover at 14 px from the top left.
const COVER = { x: 14, y: 14, width: 96, height: 96 };
// Its middle, clear of the rounded corners.
const COVER_INNER = { x: 30, y: 30, width: 64, height: 64 };
// The station line: the first line of the column right of the cover, left of the open button.
const STATION_LINE = { x: 122, y: 14, width: 176, height: 22 };

// The play button, found as the red circle in the lower half of the mini window:
// { cx, cy, size } in window pixels.
function playButton(shot) {
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  for (let y = 62; y < shot.height; y++) {
    for (let x = 110; x < shot.width; x++) {
      if (colourDistance(shot.pixel(x, y), RED) < 40) {
        minX = Math.min(minX, x);
        maxX = Math.max(maxX, x);
        minY = Math.min(minY, y);
        maxY = Math.max(maxY, y);
      }
    }
  }
  if (minX > maxX) return null;
  return { cx: (minX + maxX + 1) / 2, cy: (minY + maxY + 1) / 2, size: maxX - minX + 1 };
}

// Which shape the play button's icon has: "play" (a triangle pointing right), "pause" (two
// bars), or null when neither reads clearly. The icon is 18/38 of the button, drawn on a
// 24-unit grid: the triangle covers (12, 12), where the bars leave a gap; the right bar covers
// (16, 17), which the triangle does not reach.
function toggleIcon(shot) {
  const button = playButton(shot);
  if (!button || button.size < 30) return null;
  const icon = (button.size * 18) / 38;
  const at = (u, v) => {
    const x = Math.round(button.cx - icon / 2 + (u * icon) / 24);
    const y = Math.round(button.cy - icon / 2 + (v * icon) / 24);
    const mean = shot.meanColour({ x: x - 1, y: y - 1, width: 3, height: 3 });
    if (colourDistance(mean, WHITE) < 60) return "white";
    if (colourDistance(mean, RED) < 60) return "red";
    return "other";
  };
  const middle = at(12, 12);
  const bar = at(16, 17);
  if (middle === "white" && bar === "red") return "play";
  if (middle === "red" && bar === "white") return "pause";
  return null;
}

// The mean colour of a picture's middle, as the cover shows it (cropped to fill a square).
function pictureMiddle(bytes, dir, name) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  const picture = Image.readPng(file);
  const side = Math.min(picture.width, picture.height);
  const x0 = (picture.width - side) / 2;
  const y0 = (picture.height - side) / 2;
  const scale = side / COVER.width;
  return picture.meanColour({
    x: Math.round(x0 + (COVER_INNER.x - COVER.x) * scale),
    y: Math.round(y0 + (COVER_INNER.y - COVER.y) * scale),
    width: Math.round(COVER_INNER.width * scale),
    height: Math.round(COVER_INNER.height * scale),
  });
}

// Difference of two same-sized screenshots: the share of pixels that changed noticeably.
function changedShare(a, b) {
  let changed = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      if (colourDistance(a.pixel(x, y), b.pixel(x, y)) > 60) changed++;
    }
  }
  return changed / (a.width * a.height);
}

// Standard error lines since `after` that the program wrote itself. The update task's lines come
// whenever they come.
function ownLines(app, after) {
  const noise = [/^\[update\] /];
  return app.lines.slice(after).filter((l) => l.stream === "stderr" && !noise.some((re) => re.test(l.text))).map((l) => l.text);
}

module.exports = {
  SCREEN, MINI, COVER, COVER_INNER, STATION_LINE, RED, TRAY_MENU,
  expectedMiniPosition, findMini, waitShown, waitHidden, waitHiddenQuickly, staysHidden,
  playButton, toggleIcon, pictureMiddle, changedShare, ownLines,
};
