"use strict";
// The look of the real program as a user sees it: the main window at its default size and at
// its smallest, with a station playing and with each sheet opened by its button and closed
// again, and the mini window; every state is kept as a PNG in the artifacts folder and checked
// by colour. The first frame the page draws is its splash.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { colourDistance, until } = require("../support");
const { startPlayer, artifactsDir } = require("./player");
const look = require("./look");

// The action circles are 40 px in windows up to 740 px high.
const SIZES = [
  { width: 430, height: 900, circle: 44 },
  { width: 360, height: 640, circle: 40 },
];
const MINI_GROUND = "#1c1617";

const isRedGround = (c) => c.r >= 110 && c.g <= 90 && c.b <= 100 && c.r > c.g + 60;
const isWhiteish = (c) => colourDistance(c, "#ffffff") < 40;
const isLight = (c) => c.g > 100 && c.b > 100;
// Also the faint, anti-aliased pixels of a 1 px white ring on the red.
const isRing = (c) => c.g > 64 && c.b > 70;

// The page as laid out: the logo bar, the tuner panel's top and the three action circles.
function layout(shot, circle) {
  const logo = look.logoBar(shot);
  const panelTop = look.panelTop(shot);
  if (!logo || panelTop === null || look.sheetTop(shot) !== null) return null;
  const circles = look.actionCircles(shot, circle, { x: 0, y: logo.bottom, width: shot.width, height: panelTop - logo.bottom });
  if (circles.length !== 3) return null;
  return { logo, panelTop, circles };
}

function blackShare(shot) {
  let black = 0;
  for (let i = 0; i < shot.data.length; i += 3) if (Math.max(shot.data[i], shot.data[i + 1], shot.data[i + 2]) < 14) black++;
  return black / (shot.width * shot.height);
}

// Pixels at the window's left and right edges that are not the ground of their band: a text or
// a box that runs out of the window.
function edgeStrays(shot, bands) {
  const stray = [];
  for (const x of [0, shot.width - 2]) {
    for (const [top, bottom, allowed] of bands) {
      if (bottom > top) stray.push(...look.strayPixels(shot, { x, y: top, width: 2, height: bottom - top }, [allowed], 0));
    }
  }
  return stray.slice(0, 5);
}

// The largest change of the mean colour, from a row to the one two rows below, in a strip of
// the left margin between the logo bar's shadow and the tuner panel's, where only the ground
// and the background art lie: a picture's edge there shows as a step, { y, step }.
function marginStep(shot, { logo, panelTop }) {
  const strip = { x: 2, width: 14 };
  const rows = [];
  for (let y = logo.bottom + 16; y < panelTop - 45; y++) rows.push(shot.meanColour({ ...strip, y, height: 1 }));
  let worst = { y: null, step: 0 };
  for (let i = 2; i < rows.length; i++) {
    const step = Math.max(...["r", "g", "b"].map((c) => Math.abs(rows[i][c] - rows[i - 2][c])));
    if (step > worst.step) worst = { y: logo.bottom + 16 + i, step };
  }
  return worst;
}

function checkPage(shot, { logo, panelTop }, label) {
  const { width, height } = shot;
  assert.ok(blackShare(shot) < 0.25, `${label}: ${(100 * blackShare(shot)).toFixed(0)} % of the window is black (the splash?)`);
  const upper = { x: 0, y: logo.bottom + 4, width, height: Math.min(60, panelTop - logo.bottom - 8) };
  const ground = shot.dominantColour(upper, { bits: 4 });
  assert.ok(colourDistance(ground, look.BRAND_RED) < 30, `${label}: the upper main area is ${ground.hex}, not the brand red`);
  const edge = marginStep(shot, { logo, panelTop });
  assert.ok(edge.step <= 6, `${label}: the background has an edge at row ${edge.y} (a step of ${edge.step})`);

  const margin = shot.dominantColour({ x: 3, y: panelTop + 26, width: 10, height: height - panelTop - 30 });
  assert.ok(look.isPanelColour(margin), `${label}: the tuner panel's margin is ${margin.hex}`);
  const top = shot.pixel(8, panelTop + 26);
  const bottom = shot.pixel(8, height - 3);
  assert.ok(look.isPanelColour(top) && look.isPanelColour(bottom) && top.r >= bottom.r,
    `${label}: the panel's gradient runs from ${top.hex} to ${bottom.hex}`);

  assert.deepEqual(edgeStrays(shot, [
    [0, logo.top, isRedGround],
    [logo.top + 1, logo.bottom - 1, isWhiteish],
    [logo.bottom + 1, panelTop - 1, isRedGround],
    [panelTop + 24, height, look.isDark],
  ]), [], `${label}: something runs out of the window`);
}

// Clicks what `locate(shot)` finds in a fresh shot until `done(shot)` holds in two shots in a
// row: the page may move the control between a shot and the click (a new song re-renders the
// band sheet and moves the band-info button). Answers the steady { shot, value }.
async function clickUntil({ session, main }, what, locate, done) {
  return until(what, async () => {
    const before = await session.screenshot(undefined, main);
    if (!done(before)) {
      const at = locate(before);
      assert.ok(at, `no control to click for ${what}`);
      await session.windows.click(at.cx, at.cy, { window: main });
    }
    return look.steady(session, main, done, what, 5000).catch(() => null);
  }, { timeoutMs: 25000 });
}

// Opens a sheet with a click on its button (`find(shot)` locates it), checks it over the page,
// and closes it with a click on what `closer(shot, top)` finds (on the backdrop when a check
// fails first); answers the shot of the open sheet.
async function roundTrip(context, sheet, find, closer) {
  const { dir, name, size, page } = context;
  const { shot, value: top } = await clickUntil(context, `the ${sheet} sheet to open`,
    (s) => (look.sheetTop(s) === null ? find(s) : null), (s) => look.sheetTop(s));
  shot.writePng(path.join(dir, `${name}-${sheet}.png`));
  const label = `${name} ${sheet} sheet`;
  let close = backdrop;
  try {
    // Its dark ground reaches from its top down to the window's bottom, over page and panel.
    const grounds = [[top + 16, Math.min(page.panelTop, size.height) - 4, look.SHEET_ON_RED, 20],
      [Math.max(page.panelTop, top + 16) + 4, size.height - 4, look.SHEET_ON_PANEL, 12]];
    for (const [y0, y1, expected, tolerance] of grounds) {
      if (y1 - y0 < 8) continue;
      const region = { x: 2, y: y0, width: 6, height: y1 - y0 };
      const off = look.strayPixels(shot, region, [expected], tolerance);
      assert.ok(off.length < 0.05 * region.width * region.height,
        `${label}: its ground from ${y0} to ${y1} is not ${look.hex(expected)} but ${off.slice(0, 3).map((p) => p.hex)} in ${off.length} places`);
    }
    assert.deepEqual(edgeStrays(shot, [[top + 24, size.height, look.isDark]]), [], `${label}: something runs out of the window`);
    assert.ok(closer(shot, top), `${label}: its close control was not found`);
    close = closer;
  } finally {
    const after = await clickUntil(context, `the ${sheet} sheet to close`,
      (s) => close(s, look.sheetTop(s)), (s) => layout(s, size.circle));
    assert.ok(Math.abs(after.value.panelTop - page.panelTop) <= 1, `${label}: the tuner panel moved after it closed`);
  }
  return shot;
}

// The sheet's close button: a 34 px circle of white at 10 % at the right of its header.
function closeButton(shot, top) {
  const lighter = (inside, outside) => inside.g - outside.g > 12 && inside.g - outside.g < 45 && Math.abs(inside.r - inside.g) < 16;
  const [found] = look.discs(shot, 17, lighter, { x: shot.width - 80, y: top, width: 80, height: 90 });
  return found;
}

// A point of the backdrop: the middle of the header band above every sheet.
const backdrop = () => ({ cx: 120, cy: 12 });

// Runs of rows with white text in the middle of the window between `from` and `to` (nothing
// else there is white: the background art is a faint grey): [{ top, bottom }].
function whiteRuns(shot, from, to) {
  const middle = Math.floor(shot.width / 2);
  const runs = [];
  for (let y = from; y < to; y++) {
    let white = 0;
    for (let x = middle - 60; x < middle + 60; x++) {
      const c = shot.pixel(x, y);
      if (c.g > 170 && c.b > 170) white++;
    }
    if (white < 2) continue;
    const last = runs[runs.length - 1];
    if (last && y - last.bottom <= 2) last.bottom = y;
    else runs.push({ top: y, bottom: y });
  }
  return runs;
}

// The tuner's play button: a white 56 px circle at the left of the readout row (a little
// smaller while it springs back from a press).
function playButton(shot) {
  const panelTop = look.panelTop(shot);
  if (panelTop === null) return null;
  return look.circles(shot, isWhiteish, 56, { x: 0, y: panelTop, width: Math.floor(shot.width / 2), height: 90 }, 5)[0];
}

// Presses the play button until the media controls report `status`.
async function pressPlay({ session, main, player }, status) {
  await until(`a press on the play button to make it ${status}`, async () => {
    const button = playButton(await session.screenshot(undefined, main));
    assert.ok(button, "the play button was not found");
    await session.windows.click(button.cx, button.cy, { window: main });
    return player.mpris.waitForStatus(status, 5000).catch(() => false);
  }, { timeoutMs: 20000 });
}

// The status pill's text shows below the action labels, which end at `lowest`: 6 px of padding
// and its line's leading above it.
async function checkPill({ session, main, dir, name, page, playlist, lowest }) {
  const labelsTop = playlist.cy + playlist.radius;
  let seen = null;
  const pill = await until("the status pill", async () => {
    seen = await session.screenshot(undefined, main);
    const runs = whiteRuns(seen, labelsTop, page.panelTop);
    return runs.some((r) => r.bottom > lowest + 1) && { shot: seen, runs };
  }, { timeoutMs: 5000, intervalMs: 50 }).catch((error) => {
    seen?.writePng(path.join(dir, `failed-${name}-status.png`));
    throw error;
  });
  pill.shot.writePng(path.join(dir, `${name}-status.png`));
  const text = pill.runs.find((r) => r.top > lowest);
  assert.ok(text && text.top - 8 > lowest,
    `${name}: the status pill's text (rows ${JSON.stringify(pill.runs)}) runs into the action labels, which end at ${lowest}`);
}

// A ring of `diameter` px drawn in light pixels (the info buttons).
function ring(shot, diameter, region) {
  return look.circles(shot, isRing, diameter, region, 2).find((c) => c.count < 0.5 * c.width * c.height);
}

// A frame that is not the window's ground alone, which the window shows until the page paints.
function pagePainted(shot) {
  const ground = shot.dominantColour(undefined, { bits: 4 });
  return colourDistance(ground, look.BRAND_RED) > 20 || ground.share < 0.98;
}

test("the main window and the mini window look as designed", async (t) => {
  const player = await startPlayer(t, { firstFrame: pagePainted });
  const { session, main } = player;
  const dir = artifactsDir("look");

  await t.test("the page's first frame is its splash", async () => {
    const first = await player.firstFrame;
    assert.ok(first, "no frame of the page was seen");
    first.image.writePng(path.join(dir, "main-first-frame.png"));
    assert.ok(first.index > 0, "the window was not watched from before the page's first paint");
    assert.ok(blackShare(first.image) > 0.9, `the first frame of the page is ${(100 * blackShare(first.image)).toFixed(0)} % black, not the splash`);
  });

  // Play through the tuner's play button, as a user starts the radio.
  await look.steady(session, main, (s) => layout(s, SIZES[0].circle), "the page's layout");
  await pressPlay({ session, main, player }, "Playing");
  await session.audio.waitForPlayback(20000);

  for (const size of SIZES) {
    const name = `main-${size.width}x${size.height}`;
    await t.test(`${size.width} × ${size.height}: playing, and each sheet up and down again`, async () => {
      await session.windows.resize(main, size.width, size.height);
      await session.windows.waitFor(main, `at ${size.width} × ${size.height}`, (info) => info.width === size.width && info.height === size.height);
      // The level bars light up in the readout row while the station plays.
      const playing = (s) => {
        const l = s.width === size.width ? layout(s, size.circle) : null;
        const bars = l && look.strayPixels(s, { x: s.width - 130, y: l.panelTop + 10, width: 50, height: 64 }, [(c) => colourDistance(c, "#ff6b6b") > 40], 0);
        return bars && bars.length > 12 ? l : null;
      };
      const { shot, value: page } = await look.steady(session, main, playing, "the playing page at its new size");
      shot.writePng(path.join(dir, `${name}-playing.png`));
      checkPage(shot, page, name);

      // The action row sits in one line above the tuner panel, its labels clear of it.
      const [like, playlist, equalizer] = page.circles;
      assert.ok(Math.abs(like.cy - equalizer.cy) <= 2 && Math.abs(like.cy - playlist.cy) <= 2, `${name}: the action circles are not in one row`);
      const lowest = Math.max(...page.circles.map((c) => {
        const labelRows = look.components(shot, isLight, { x: c.cx - 40, y: c.cy + c.radius, width: 80, height: 24 });
        return Math.max(c.cy + c.radius, ...labelRows.map((r) => r.y + r.height));
      }));
      assert.ok(lowest + 2 < page.panelTop, `${name}: the action row reaches ${lowest}, the tuner panel starts at ${page.panelTop}`);

      // Pause and play again: "Connecting..." shows in the status pill, below the action row.
      await pressPlay({ session, main, player }, "Paused");
      await pressPlay({ session, main, player }, "Playing");
      await checkPill({ session, main, dir, name, page, playlist, lowest });
      const context = { session, main, dir, name, size, page };
      const actionButton = (index) => (s) => {
        const circles = look.actionCircles(s, size.circle, { x: 0, y: page.logo.bottom, width: s.width, height: page.panelTop - page.logo.bottom });
        return circles.length === 3 ? circles[index] : null;
      };
      await roundTrip(context, "history", actionButton(1), closeButton);
      await roundTrip(context, "equalizer", actionButton(2), backdrop);
      // The band-info button: a 22 px ring after the artist, in the texts' rows above the actions.
      await roundTrip(context, "band", (s) => ring(s, 22, { x: 0, y: playlist.cy - 120, width: s.width, height: 80 }), closeButton);
      // The info button: a 16 px ring at the right end of the header.
      await roundTrip(context, "info", (s) => ring(s, 16, { x: s.width - 60, y: 0, width: 60, height: page.logo.top }), backdrop);
    });
  }

  await t.test("the mini window beside the tray icon", async () => {
    await player.tray.activate(1240, 1010);
    const mini = await until("the mini window", async () => {
      const ids = await session.windows.search({ pid: player.app.pid, visible: true });
      return ids.find((id) => id !== main);
    }, { timeoutMs: 10000 });
    const shot = (await look.steady(session, mini, (s) => (s.width === 340 && s.height === 124 ? s.dominantColour().hex : null), "the mini window")).shot;
    shot.writePng(path.join(dir, "mini.png"));
    const ground = shot.dominantColour();
    assert.ok(colourDistance(ground, MINI_GROUND) < 4, `the mini window's ground is ${ground.hex}`);
    const isGround = (c) => colourDistance(c, MINI_GROUND) < 6;
    assert.deepEqual(edgeStrays(shot, [[0, shot.height, isGround]]), [], "something runs out of the mini window");
    // Previous, play and next: two 30 px circles and a 38 px red one between them.
    const flat = (colour) => (inside, outside) => colourDistance(inside, colour) < 10 && isGround(outside);
    const steps = look.discs(shot, 15, flat("#2c2426"), { x: 110, y: 60, width: 230, height: 64 });
    const [play] = look.discs(shot, 19, flat("#d4202e"), { x: 110, y: 60, width: 230, height: 64 });
    assert.equal(steps.length, 2, `the mini window's step buttons: ${JSON.stringify(steps)}`);
    assert.ok(play && steps[0].cx < play.cx && play.cx < steps[1].cx, `the play button ${JSON.stringify(play)} is not between the step buttons`);
    assert.ok(steps.every((s) => Math.abs(s.cy - play.cy) <= 1), "the mini window's buttons are not in one row");
    // Playing: the pause icon's two white bars, not the triangle.
    const white = look.components(shot, isWhiteish, { x: play.cx - 12, y: play.cy - 12, width: 24, height: 24 });
    assert.equal(white.filter((c) => c.count > 10).length, 2, "the play button does not show the pause bars");
  });
});
