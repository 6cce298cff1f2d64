"use strict";
// Broken preferences files at start: the player starts as if there were none and replaces the
// file on the first change; a config folder that cannot be made stops start-up.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { startSession, paths } = require("../support");
const { startPlayer, prefsFile } = require("./player");

const BOM = "\ufeff";

// Starts the player on a prefs.json holding `text`, steps to the next station while nothing
// plays, and quits through the tray. Resolves with the file's text after the step.
async function stepWithPrefs(t, text) {
  const session = await startSession({ t });
  session.writeConfig(prefsFile(), text);
  const p = await startPlayer(t, { session });
  const before = (p.prefs() || {}).zr_station;
  await p.mpris.next();
  await session.waitForConfig(prefsFile(), (v) => v.zr_station !== undefined && v.zr_station !== before);
  const written = fs.readFileSync(session.configPath(prefsFile()), "utf8");
  await (await p.tray.menu()).click("ZENTROVA Radio beenden");
  assert.deepEqual(await p.app.waitForExit(15000), { code: 0, signal: null });
  return written;
}

// A file as the store writes it: one JSON object of texts, without a byte-order mark.
function parseWritten(text) {
  assert.ok(!text.startsWith(BOM), "no byte-order mark");
  const value = JSON.parse(text);
  assert.equal(typeof value, "object");
  assert.ok(value !== null && !Array.isArray(value));
  for (const [key, v] of Object.entries(value)) assert.equal(typeof v, "string", `${key} is a text`);
  return value;
}

test("broken preferences files start the player empty and are replaced on the first change", async (t) => {
  // What a stored station 5 gives: the step starts from it. Each start has a session of its own
  // (the page keeps a copy of its settings in its web storage), ended before the next.
  let honoured;
  await t.test("a valid file is read", async (tt) => {
    honoured = parseWritten(await stepWithPrefs(tt, JSON.stringify({ zr_station: "5" }))).zr_station;
  });
  const cases = {
    "not valid JSON": '{"zr_station": "5", "zr_eq": ',
    "a byte-order mark": `${BOM}{"zr_station": "5"}`,
    "a number value": '{"zr_station": "5", "zr_eq": 3}',
  };
  const stepped = {};
  for (const [name, text] of Object.entries(cases)) {
    await t.test(`a file with ${name}`, async (tt) => {
      const value = parseWritten(await stepWithPrefs(tt, text));
      assert.notEqual(value.zr_station, honoured, "the stored station was not read");
      assert.equal(value.zr_eq, undefined, "nothing of the old file is kept");
      stepped[name] = value.zr_station;
    });
  }
  assert.equal(new Set(Object.values(stepped)).size, 1, `every broken file starts on the same station: ${JSON.stringify(stepped)}`);
});

test("a file where the config folder should be stops start-up with an error", async (t) => {
  const session = await startSession({ t });
  const watcher = await session.startWatcher();
  fs.writeFileSync(session.configPath(paths.appIdentifier()), "not a folder");
  const app = session.spawn(paths.programPath());
  let windows = 0;
  const exit = app.waitForExit(20000);
  const deadline = Date.now() + 20000;
  while (app.running && Date.now() < deadline) {
    windows = Math.max(windows, (await session.windows.search({ pid: app.pid, visible: true })).length);
  }
  const { code } = await exit;
  assert.notEqual(code, 0);
  assert.match(app.output("stderr"), /preferences folder/);
  assert.equal(windows, 0, "no window appeared");
  assert.deepEqual(watcher.registrations, [], "no tray icon appeared");
  assert.ok(fs.statSync(session.configPath(paths.appIdentifier())).isFile(), "the file is left as it was");
});
