"use strict";
// The real program as a user meets it: a fresh desktop session, the stand-in servers on the
// build's fixed ports, a notification area (a StatusNotifierWatcher), and the program itself,
// with the handles a test drives it through. Not a test file: the tests of this folder use it.
const fs = require("node:fs");
const path = require("node:path");
const assert = require("node:assert/strict");
const { startSession, paths, colourDistance } = require("../support");

const PROGRAM = process.env.ZR_PROGRAM || paths.programPath();
const MPRIS_NAME = "zentrova";

// The preferences file of this build, relative to XDG_CONFIG_HOME.
function prefsFile() {
  return path.join(paths.appIdentifier(), "prefs.json");
}

// Where a test leaves screenshots and recordings for people to look at.
function artifactsDir(name) {
  const dir = path.join(process.env.ZR_E2E_ARTIFACTS || path.join(paths.buildDir(), "e2e-artifacts"), name);
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

const BRAND_RED = "#d4202e";
const LOGO_WHITE = "#ffffff";

// Waits until the main window shows the player rather than its black splash: once the first
// load is done the header band at the top is on the brand red, the logo band below it white and
// the tuner panel at the bottom dark. The red alone is not enough: the window's ground is the
// same red before the page paints. Remote actions that arrive earlier find no channels yet and
// do nothing, as for a user who presses too soon.
async function waitUntilReady(session, windowId, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const shot = await session.screenshot(undefined, windowId);
    const band = shot.dominantColour({ x: 0, y: 2, width: shot.width, height: 16 }, { bits: 4 });
    const logo = shot.dominantColour({ x: 0, y: 30, width: shot.width, height: 20 }, { bits: 4 });
    const panel = shot.dominantColour({ x: 0, y: shot.height - 18, width: shot.width, height: 16 }, { bits: 4 });
    const dark = Math.max(panel.r, panel.g, panel.b) < 60;
    if (colourDistance(band, BRAND_RED) < 40 && colourDistance(logo, LOGO_WHITE) < 40 && dark) return;
    if (Date.now() > deadline) {
      throw new Error(
        `the splash did not go within ${timeoutMs} ms (top band ${band.hex}, logo band ${logo.hex}, bottom band ${panel.hex})`,
      );
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

// Starts the program in `session` (a fresh one when none is given) and waits until its main
// window shows, its tray item is registered, its page has asked the radio host for what plays
// and its splash is gone. Options: prefs (an object written as prefs.json first), args, devRadio (options of the
// stand-in; `false` to start none), env, session, radio, watcher, program (another binary of
// the program than the build's), and firstFrame: a probe of the main window's frames from the
// moment it shows; the result's `firstFrame` then resolves with the first frame it accepts
// (Windows.firstFrame).
async function startPlayer(t, options = {}) {
  const session = options.session || (await startSession({ t, env: options.env }));
  const radio = options.radio || (options.devRadio === false ? null : await session.startDevRadio(options.devRadio || {}));
  const watcher = options.watcher || (await session.startWatcher());
  if (options.prefs) session.writeConfig(prefsFile(), options.prefs);
  const since = radio ? radio.mark() : 0;
  const app = session.spawn(options.program || PROGRAM, options.args || []);
  const main = await session.windows.find({ name: "ZENTROVA Radio", pid: app.pid, visible: true }, 30000);
  const firstFrame = options.firstFrame ? session.windows.firstFrame(main, options.firstFrame) : null;
  const tray = await session.trayItemFrom(watcher);
  if (radio) await radio.waitForRequest({ path: /^\/api\/nowplaying/, since }, 30000);
  await waitUntilReady(session, main);
  // The page makes its channels and dial right after the splash goes.
  await new Promise((resolve) => setTimeout(resolve, 500));
  return {
    session,
    radio,
    watcher,
    app,
    tray,
    main,
    firstFrame,
    mpris: session.mpris(MPRIS_NAME),
    prefs: () => session.readConfig(prefsFile()),
  };
}

// What a desktop's media keys and widgets reach: the program's player, alone on the bus, whatever
// the page plays.
async function assertOnlyPlayer(session, when) {
  assert.deepEqual(await session.players(), [MPRIS_NAME], `the media players on the bus ${when}`);
}

// The media button a desktop sends to whichever player it finds first, as `playerctl` does
// without `-p`.
async function pressMediaButton(session, command) {
  await session.check("playerctl", [command]);
}

module.exports = {
  startPlayer, waitUntilReady, prefsFile, artifactsDir, assertOnlyPlayer, pressMediaButton,
  PROGRAM, MPRIS_NAME, BRAND_RED,
};
