"use strict";
// What the failure and update tests read off the main window, the sound and standard error.
// Positions come from the page's layout in the 430 × 900 main window at scale 1. Not a test
// file: the fail-* and update-* tests use it.
const fs = require("node:fs");
const path = require("node:path");
const { Image, colourDistance, loudness, until } = require("../support");

// The header row: 18 px padding at the right, then the 16 px info button with its 2 px margin,
// 6 px gaps between the items and two 6 px dots (radio host, music host), centred in a 16 px
// row under 4 px of padding.
function dotCentres(width) {
  const music = width - 18 - 16 - 2 - 6 - 3;
  return { azura: { x: music - 12, y: 12 }, music: { x: music, y: 12 } };
}

// "red", "green" or "none" (grey, or nothing drawn): the dot's pure colour is looked for
// around its centre, apart from the brand red around it.
function dotState(shot, which) {
  const centre = dotCentres(shot.width)[which];
  let state = "none";
  for (let y = centre.y - 2; y <= centre.y + 2; y++) {
    for (let x = centre.x - 2; x <= centre.x + 2; x++) {
      const { r, g, b } = shot.pixel(x, y);
      if (r >= 240 && g <= 40 && b <= 40) state = "red";
      if (g >= 220 && r <= 60 && b <= 60) return "green";
    }
  }
  return state;
}

async function waitForDot(session, windowId, which, state, timeoutMs = 30000) {
  return until(`the ${which} dot to turn ${state}`, async () => {
    const shot = await session.screenshot(undefined, windowId);
    return dotState(shot, which) === state ? shot : null;
  }, { timeoutMs, intervalMs: 250 });
}

// The status pill sits centred at the bottom of the main area, just above the tuner panel;
// lit, its light text stands out from the red page behind it.
const PILL = { x: 145, y: 624, width: 140, height: 22 };

function pillLit(shot) {
  const region = shot.crop(PILL);
  let light = 0;
  for (let i = 0; i < region.data.length; i += 3) if (region.data[i + 1] > 150) light++;
  return light >= 40;
}

// Watches the main window from the moment it shows: resolves with the first screenshot on
// which the pill is lit, once the pill has gone out again.
async function watchPill(session, timeoutMs = 40000) {
  const main = await session.windows.find({ name: "ZENTROVA Radio", visible: true }, timeoutMs);
  let litShot = null;
  await until("the status pill to light up and go out", async () => {
    const shot = await session.screenshot(undefined, main);
    const lit = pillLit(shot);
    if (lit && !litShot) litShot = shot;
    return litShot && !lit;
  }, { timeoutMs, intervalMs: 100 });
  return litShot;
}

// The cover area: a 300 px square, centred, below the logo bar; compared inside its border.
const COVER = { x: 65, y: 143, size: 300, inset: 12, cells: 6 };

// Mean colour distance between the cover area of a screenshot and a picture drawn into it,
// cell by cell, so that the motif counts as well as the colours.
function coverDistance(shot, picture) {
  const inner = COVER.size - 2 * COVER.inset;
  const cell = inner / COVER.cells;
  let total = 0;
  for (let row = 0; row < COVER.cells; row++) {
    for (let col = 0; col < COVER.cells; col++) {
      const u = COVER.inset + col * cell;
      const v = COVER.inset + row * cell;
      const shown = shot.meanColour({ x: Math.round(COVER.x + u), y: Math.round(COVER.y + v), width: Math.floor(cell), height: Math.floor(cell) });
      const sx = picture.width / COVER.size;
      const sy = picture.height / COVER.size;
      const drawn = picture.meanColour({ x: Math.round(u * sx), y: Math.round(v * sy), width: Math.floor(cell * sx), height: Math.floor(cell * sy) });
      total += colourDistance(shown, drawn);
    }
  }
  return total / (COVER.cells * COVER.cells);
}

// Fetches a picture from the stand-in (trusting its certificate) and keeps it beside the test's
// screenshots.
async function fetchPicture(radio, url, file) {
  const answer = await radio.get(url);
  if (answer.status !== 200) throw new Error(`${url} answered ${answer.status}`);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, answer.bytes);
  return Image.readPng(file);
}

// Waits until the cover area shows `picture` (its crossfade takes most of a second).
async function waitForCover(session, windowId, picture, timeoutMs = 20000) {
  let best = Infinity;
  return until("the cover area to show the picture", async () => {
    const shot = await session.screenshot(undefined, windowId);
    const distance = coverDistance(shot, picture);
    best = Math.min(best, distance);
    if (distance < 12) return { shot, distance };
    throw new Error(`closest cell distance ${best.toFixed(1)}`);
  }, { timeoutMs, intervalMs: 250 });
}

// The like button: the first of the three action buttons under the song's texts.
const LIKE_BUTTON = { x: 123, y: 557 };

// Loudness of what the session plays right now.
async function rmsNow(session, seconds = 1) {
  return (await loudness(await session.audio.record(seconds))).rms;
}

const SOUND = 0.02;
const SILENCE = 0.002;

async function waitForSound(session, timeoutMs = 20000) {
  return until("sound", async () => (await rmsNow(session)) > SOUND, { timeoutMs, intervalMs: 0 });
}

async function waitForSilence(session, timeoutMs = 20000) {
  return until("silence", async () => (await rmsNow(session)) < SILENCE, { timeoutMs, intervalMs: 0 });
}

// The program's own tagged lines ("[update] …", "[tray] …") on standard error, from index `from`.
function taggedLines(app, from = 0) {
  return app.lines.slice(from).filter((l) => l.stream === "stderr" && /^\[[a-z]+\] /.test(l.text)).map((l) => l.text);
}

module.exports = {
  dotState, waitForDot, pillLit, watchPill, coverDistance, fetchPicture, waitForCover,
  rmsNow, waitForSound, waitForSilence, taggedLines, SOUND, SILENCE, LIKE_BUTTON,
};
