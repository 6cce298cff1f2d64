"use strict";
// The background art's frame ends just below the tuner panel's round upper corners, so that a
// step of the art repaints nothing of the panel, and the window looks as it would without the
// frame. A bare web view shows the page's own stylesheet with the art as one plain colour: as it
// is, without the frame's clipping, and with the panel made see-through to show where the art
// ends; in both of the engine's ways of drawing.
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
  .bg-art { opacity: 1; animation: none; background: #2060ff; }
  .app-header, .logo-container { height: 40px; }
  .tuner { height: ${PANEL_HEIGHT}px; }`;
const UNFRAMED = ".bg-art-frame { overflow: visible; }";
const SEE_THROUGH = ".tuner { background: none; box-shadow: none; } .tuner::before { display: none; }";

const isArt = (shot, x, y) => {
  const i = (y * shot.width + x) * 3;
  return shot.data[i + 2] > 150 && shot.data[i] < 80;
};

function page(folder, name, extra) {
  const file = path.join(folder, `${name}.html`);
  fs.writeFileSync(file, `<!doctype html><html><head><link rel="stylesheet" href="${STYLES}">` +
    `<style>${LAYOUT}${extra}</style></head><body><div class="bg-art-frame"><div class="bg-art"></div></div>` +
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
      const off = look.differing(framed, unframed, 0);
      assert.equal(off.length, 0, `${off.length} pixels differ, first ${JSON.stringify(off[0])}`);
      // Beside the panel's corner the art shows through its shadow.
      const panelTop = framed.height - PANEL_HEIGHT;
      assert.ok(isArt(framed, 1, panelTop + 2), "the art beside the panel's corner");
      const column = framed.width >> 1;
      const seen = shots["see-through"];
      const lastArtRow = [...Array(seen.height).keys()].filter((y) => isArt(seen, column, y)).at(-1);
      assert.equal(lastArtRow, panelTop + CORNER - 1, "the art's last row under the panel");
    });
}
