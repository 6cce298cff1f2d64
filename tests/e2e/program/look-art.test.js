"use strict";
// The background art repaints as little as it can and looks as it would otherwise. Its frame
// ends just below the tuner panel's round upper corners, so that a step of the art repaints
// nothing of the panel: a bare web view shows the page's own stylesheet with the art as one
// plain colour as it is, without the frame's clipping, and with the panel made see-through to
// show where the art ends. Its box holds only the dial of the picture: it must show the dial
// where the whole picture would show it. In both of the engine's ways of drawing.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { paths } = require("../support");
const { artifactsDir } = require("./player");
const look = require("./look");

const STYLES = pathToFileURL(path.join(paths.repoRoot, "www", "styles.css")).href;
const PANEL_HEIGHT = 250;
const CORNER = 22;
const LAYOUT = `
  .bg-art { left: 0; top: 0; width: 100vw; height: 100vh; opacity: 1; animation: none; background: #2060ff; }
  .app-header, .logo-container { height: 40px; }
  .tuner { height: ${PANEL_HEIGHT}px; }`;
const UNFRAMED = ".bg-art-frame { overflow: visible; }";
const SEE_THROUGH = ".tuner { background: none; box-shadow: none; } .tuner::before { display: none; }";

const isArt = (shot, x, y) => {
  const i = (y * shot.width + x) * 3;
  return shot.data[i + 2] > 150 && shot.data[i] < 80;
};

// The art held still, opaque, small enough for the window to hold all of its dial, and scaled
// further than it ever is, so that a wrong centre of its scaling shows. Drawn in full quality
// from the first paint: the engine draws a picture painted at a new size coarsely at first and
// again in full half a second later, and two equal shots in a row can both fall before that.
const STILL = `.bg-art { --art-w: 60vw; --art-h: calc(60vw * 1025 / 1119); opacity: 1; animation: none;
  transform: translate(7px, -5px) scale(1.5); image-rendering: optimizeQuality; }`;
// The whole picture (in colour: the grey one is cut) in the box it would have.
const WHOLE = `.bg-art { left: calc(50vw - var(--art-w) / 2); top: calc(50vh - var(--art-h) / 2);
  width: var(--art-w); height: var(--art-h); transform-origin: 50% 50%;
  background-image: url("${new URL("assets/icon.webp", STYLES).href}"); }`;

function page(folder, name, extra, layout = LAYOUT) {
  const file = path.join(folder, `${name}.html`);
  fs.writeFileSync(file, `<!doctype html><html><head><link rel="stylesheet" href="${STYLES}">` +
    `<style>${layout}${extra}</style></head><body><div class="bg-art-frame"><div class="bg-art"></div></div>` +
    '<header class="app-header"></header><div class="logo-container"></div><main></main>' +
    '<section class="tuner"></section></body></html>');
  return pathToFileURL(file).href;
}

// The window once the art is drawn in its middle and two shots in a row are the same.
function settledShot(env, address) {
  return look.bareShot(env, address, (shot) => (isArt(shot, shot.width >> 1, shot.height >> 2)
    ? Buffer.from(shot.data).toString("base64") : null));
}

for (const [mode, env] of look.DRAWING_MODES) {
  test(`the art ends below the panel's round corners and the window looks as without its frame, ${mode}`,
    { timeout: 120000 }, async () => {
      const folder = fs.mkdtempSync(path.join(artifactsDir("look"), "art-"));
      const shots = {};
      for (const [name, extra] of [["framed", ""], ["unframed", UNFRAMED], ["see-through", SEE_THROUGH]]) {
        shots[name] = await settledShot(env, page(folder, name, extra));
        shots[name].writePng(path.join(folder, `${name}.png`));
      }
      const { framed, unframed } = shots;
      // Composited, the panel's top edge may be blended a few levels apart as the layers above
      // the art are laid out differently; art lost beside the corners differs by far more.
      const off = look.differing(framed, unframed, 8);
      assert.equal(off.length, 0, `${off.length} pixels differ by more than 8 levels, first ${JSON.stringify(off[0])}`);
      // Beside the panel's corner the art shows through its shadow.
      const panelTop = framed.height - PANEL_HEIGHT;
      assert.ok(isArt(framed, 1, panelTop + 2), "the art beside the panel's corner");
      const column = framed.width >> 1;
      const seen = shots["see-through"];
      const lastArtRow = [...Array(seen.height).keys()].filter((y) => isArt(seen, column, y)).at(-1);
      assert.equal(lastArtRow, panelTop + CORNER - 1, "the art's last row under the panel");
    });
}

// Where the dial's white lies: the middle of its pixels weighted by how white they are, and their
// weight, or null before the page (whose ground is red) is drawn.
function whiteOfDial(shot) {
  if (shot.data[0] < 150 || shot.data[1] > 80) return null;
  let [weight, x, y] = [0, 0, 0];
  for (let i = 0; i < shot.data.length; i += 3) {
    const w = Math.max(0, shot.data[i + 1] - 80);
    weight += w;
    x += w * ((i / 3) % shot.width);
    y += w * Math.floor(i / 3 / shot.width);
  }
  return weight > 0 ? { x: x / weight, y: y / weight, weight } : null;
}

for (const [mode, env] of look.DRAWING_MODES) {
  test(`the art's box shows the dial where the whole picture would, ${mode}`, { timeout: 120000 }, async () => {
    const folder = fs.mkdtempSync(path.join(artifactsDir("look"), "art-box-"));
    const cut = await look.bareShot(env, page(folder, "cut", "", STILL), whiteOfDial);
    const whole = await look.bareShot(env, page(folder, "whole", WHOLE, STILL), whiteOfDial);
    cut.writePng(path.join(folder, "cut.png"));
    whole.writePng(path.join(folder, "whole.png"));
    // The boxes are drawn from whole pixels, so the two dials may lie up to half a pixel apart.
    const [a, b] = [whiteOfDial(cut), whiteOfDial(whole)];
    assert.ok(Math.abs(a.x - b.x) <= 0.5 && Math.abs(a.y - b.y) <= 0.5, `the dial at ${a.x}, ${a.y}, not ${b.x}, ${b.y}`);
    assert.ok(Math.abs(a.weight / b.weight - 1) <= 0.02, `the dial's white weighs ${a.weight}, not ${b.weight}`);
  });
}
