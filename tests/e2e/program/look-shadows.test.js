"use strict";
// The tuner panel's shadow drawn beforehand (a picture cut in nine around the panel) looks like
// the box-shadow it stands for. A bare web view shows the page's own stylesheet on a grey ground
// twice: as it is, and with the picture taken away and the box-shadow back; the two screenshots
// must match, in both of the engine's ways of drawing.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { startSession, paths, until } = require("../support");
const { artifactsDir } = require("./player");

const BARE = path.join(paths.buildDir(), "bench", "bare_webview");
const STYLES = pathToFileURL(path.join(paths.repoRoot, "www", "styles.css")).href;

// The panel where it would be in the main window, on a ground light enough to show a shadow.
const LAYOUT = `
  body { display: block; background: #7a7a7a; }
  .tuner { position: absolute; bottom: 0; height: 250px; }`;
const BOX_SHADOW = `
  .tuner::before { display: none; }
  .tuner { box-shadow: 0 -10px 30px rgba(0, 0, 0, 0.28), inset 0 1px 0 rgba(255, 255, 255, 0.07); }`;

function page(folder, name, extra) {
  const file = path.join(folder, `${name}.html`);
  fs.writeFileSync(file, `<!doctype html><html><head><link rel="stylesheet" href="${STYLES}">` +
    `<style>${LAYOUT}${extra}</style></head><body><section class="tuner"></section></body></html>`);
  return pathToFileURL(file).href;
}

// The window once it shows the dark panel at its foot and two shots in a row are the same.
async function settledShot(env, address) {
  const session = await startSession({ audio: false });
  try {
    const view = session.spawn(BARE, [address], { name: "bare", env });
    const [window] = await until("the bare window", async () => {
      const found = await session.windows.search({ pid: view.pid, visible: true });
      return found.length ? found : null;
    }, { timeoutMs: 20000 });
    let last = null;
    return await until("a settled window", async () => {
      const shot = await session.screenshot(undefined, window);
      const foot = shot.data[((shot.height - 10) * shot.width + 10) * 3];
      const same = foot < 60 && last !== null && Buffer.compare(shot.data, last.data) === 0;
      last = shot;
      return same ? shot : null;
    }, { timeoutMs: 20000, intervalMs: 300 });
  } finally {
    await session.stop();
  }
}

// How far apart two shots are: the largest channel difference and how many pixels differ by
// more than `slack` in any channel.
function difference(a, b, slack) {
  let largest = 0;
  let off = 0;
  for (let i = 0; i < a.data.length; i += 3) {
    const d = Math.max(...[0, 1, 2].map((c) => Math.abs(a.data[i + c] - b.data[i + c])));
    largest = Math.max(largest, d);
    if (d > slack) off++;
  }
  return { largest, off };
}

const MODES = [
  ["painted without compositing", { WEBKIT_DISABLE_COMPOSITING_MODE: "1" }],
  ["composited", {}],
];

for (const [mode, env] of MODES) {
  test(`the drawn panel shadow matches the box-shadow, ${mode}`, { timeout: 120000 }, async () => {
    const folder = fs.mkdtempSync(path.join(artifactsDir("look"), "shadows-"));
    const drawn = await settledShot(env, page(folder, "drawn", ""));
    const reference = await settledShot(env, page(folder, "box-shadow", BOX_SHADOW));
    drawn.writePng(path.join(folder, "drawn.png"));
    reference.writePng(path.join(folder, "box-shadow.png"));
    assert.equal(drawn.width, reference.width);
    // The shadow is there at all: just above the panel the ground is darker than further up.
    const at = (shot, y) => shot.data[(y * shot.width + Math.floor(shot.width / 2)) * 3];
    const top = drawn.height - 250;
    assert.ok(at(drawn, top - 4) < at(drawn, top - 80) - 15, "a shadow above the panel");
    // Anti-aliased pixels along the rounded corners may differ; nothing else by more than 3.
    const { largest, off } = difference(drawn, reference, 3);
    assert.ok(off <= 80, `${off} pixels differ by more than 3 levels`);
    assert.ok(largest <= 32, `the largest difference is ${largest} levels`);
  });
}
