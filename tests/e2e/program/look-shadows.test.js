"use strict";
// The shadows drawn beforehand (pictures cut in nine around the cover and the tuner panel) look
// like the box-shadows they stand for, and the cover cuts what it holds to its round corners as
// a clipping box would. A bare web view shows the page's own stylesheet on a grey ground twice:
// as it is, and with the pictures taken away, the box-shadows back and the cover clipping; the
// two screenshots must match, in both of the engine's ways of drawing.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { paths } = require("../support");
const { artifactsDir } = require("./player");
const look = require("./look");

const STYLES = pathToFileURL(path.join(paths.repoRoot, "www", "styles.css")).href;

// The boxes where they would be in the main window, on a ground light enough to show a shadow;
// the cover (as high as its section, and square) holds a red box as big as it, whose corners
// show its clipping.
const COVER_TOP = 80;
const COVER_SIZE = 300;
const PANEL_HEIGHT = 250;
const LAYOUT = `
  body { display: block; background: #7a7a7a; }
  .hero-section { position: absolute; top: ${COVER_TOP}px; height: ${COVER_SIZE}px; }
  .tuner { position: absolute; bottom: 0; height: ${PANEL_HEIGHT}px; }
  .fill { position: absolute; inset: 0; background: #d4202e; }`;
const BOX_SHADOWS = `
  .art-container::before, .tuner::before { display: none; }
  .art-container { overflow: hidden; box-shadow: 0 14px 34px rgba(0, 0, 0, 0.38); }
  .art-container > * { clip-path: none !important; }
  .tuner { box-shadow: 0 -10px 30px rgba(0, 0, 0, 0.28), inset 0 1px 0 rgba(255, 255, 255, 0.07); }`;

function page(folder, name, state, extra) {
  const file = path.join(folder, `${name}.html`);
  fs.writeFileSync(file, `<!doctype html><html><head><link rel="stylesheet" href="${STYLES}">` +
    `<style>${LAYOUT}${extra}</style></head><body class="${state.body}"><section class="hero-section">` +
    `<div class="art-container ${state.cover}"><div class="fill"></div></div></section>` +
    '<section class="tuner"></section></body></html>');
  return pathToFileURL(file).href;
}

// The window once it shows the dark panel at its foot and two shots in a row are the same.
function settledShot(env, address) {
  return look.bareShot(env, address, (shot) => (shot.data[((shot.height - 10) * shot.width + 10) * 3] < 60
    ? crypto.createHash("sha256").update(shot.data).digest("hex") : null));
}

// Whether a point lies inside a box, at most `band` px in from its sides or in the square of
// `corner` px at one of its corners.
function alongInnerEdge({ x, y }, box, band, corner) {
  const [dx, dy] = [Math.min(x - box.left, box.right - x), Math.min(y - box.top, box.bottom - y)];
  if (dx < 0 || dy < 0) return false;
  return dx <= band || dy <= band || (dx <= corner && dy <= corner);
}

const STATES = [
  ["at rest", { body: "", cover: "" }],
  ["with the cover's music-server border", { body: "", cover: "music-server-active" }],
  ["with the cover faded and shrunk while tuning", { body: "tuning", cover: "" }],
];

for (const [mode, env] of look.DRAWING_MODES) {
  for (const [name, state] of STATES) {
    test(`the drawn shadows match the box-shadows ${name}, ${mode}`, { timeout: 120000 }, async () => {
      const folder = fs.mkdtempSync(path.join(artifactsDir("look"), "shadows-"));
      const drawn = await settledShot(env, page(folder, "drawn", state, ""));
      const reference = await settledShot(env, page(folder, "box-shadows", state, BOX_SHADOWS));
      drawn.writePng(path.join(folder, "drawn.png"));
      reference.writePng(path.join(folder, "box-shadows.png"));
      assert.equal(drawn.width, reference.width);
      // The shadows are there at all: below the cover and just above the panel the ground is
      // darker than beside or above them.
      const at = (shot, x, y) => shot.data[(y * shot.width + x) * 3];
      const middle = Math.floor(drawn.width / 2);
      const below = COVER_TOP + COVER_SIZE + 5;
      assert.ok(at(drawn, middle, below) < at(drawn, 5, below) - 6, "a shadow below the cover");
      const top = drawn.height - PANEL_HEIGHT;
      assert.ok(at(drawn, middle, top - 4) < at(drawn, middle, top - 80) - 15, "a shadow above the panel");
      // Outside the cover only anti-aliased pixels at the panel's round corners may differ by
      // more than 3 levels. Inside it, pixels along its edges and in its corners may, where a
      // clipping box and a clip path round a part of a pixel either way, but not by as much as
      // a corner cut to another radius would.
      const half = (COVER_SIZE / 2) * (state.body === "tuning" ? 0.97 : 1);
      const centre = { x: drawn.width / 2, y: COVER_TOP + COVER_SIZE / 2 };
      const cover = { left: centre.x - half, right: centre.x + half, top: centre.y - half, bottom: centre.y + half };
      const off = look.differing(drawn, reference, 3);
      const elsewhere = off.filter((point) => !alongInnerEdge(point, cover, 3, 14));
      assert.ok(elsewhere.length <= 80, `${elsewhere.length} pixels differ by more than 3 levels, first ${JSON.stringify(elsewhere[0])}`);
      const largest = Math.max(0, ...off.map((point) => point.by));
      assert.ok(largest <= 64, `a pixel differs by ${largest} levels`);
    });
  }
}
