"use strict";
// Broken preferences files at start: the player starts as if there were none and replaces the
// file on the first change; a config folder that cannot be made stops start-up.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { startSession, paths } = require("../support");
const { startPlayer, prefsFile } = require("./player");
const { LIKE_BUTTON } = require("./fail-common");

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

// A file as the store writes it: one JSON object of texts, without a byte-order mark, one entry
// a line indented by two spaces, and no line feed at the end.
function parseWritten(text) {
  assert.ok(!text.startsWith(BOM), "no byte-order mark");
  const lines = text.split("\n");
  assert.ok(lines.length >= 3 && lines[0] === "{" && lines[lines.length - 1] === "}", JSON.stringify(text));
  lines.slice(1, -1).forEach((line, i, entries) => {
    assert.match(line, i < entries.length - 1 ? /^ {2}"(?:[^"\\]|\\.)*": "(?:[^"\\]|\\.)*",$/ : /^ {2}"(?:[^"\\]|\\.)*": "(?:[^"\\]|\\.)*"$/);
  });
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
    "bytes that are not UTF-8": Buffer.from('{"zr_station": "5", "zr_eq": "\xff"}', "latin1"),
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

test("a preferences file that cannot be replaced keeps its text; the next successful change writes everything", async (t) => {
  const p = await startPlayer(t);
  const { session, radio } = p;
  const file = session.configPath(prefsFile());
  const temporary = file.replace(/\.json$/, ".tmp");
  // A step first: it writes the file and shows the tuned station's song, which can be liked.
  const first = (p.prefs() || {}).zr_station;
  await p.mpris.next();
  await session.waitForConfig(prefsFile(), (v) => v.zr_station !== undefined && v.zr_station !== first);
  const kept = fs.readFileSync(file, "utf8");

  fs.mkdirSync(temporary);
  const since = radio.mark();
  await session.windows.click(LIKE_BUTTON.x, LIKE_BUTTON.y, { window: p.main });
  // The page stores the like before it sends it.
  const like = await radio.waitForRequest({ path: "/api/v1/like", method: "POST", since, status: 200 }, 15000);
  assert.equal(fs.readFileSync(file, "utf8"), kept);

  fs.rmdirSync(temporary);
  const stepped = JSON.parse(kept).zr_station;
  await p.mpris.next();
  const written = await session.waitForConfig(prefsFile(), (v) => v.zr_station !== stepped);
  assert.deepEqual(JSON.parse(written.zr_liked), [`${like.body.station_id}:${like.body.song_id}`]);
  assert.equal(written.zr_device_id, JSON.parse(kept).zr_device_id);
  assert.ok(!fs.existsSync(temporary), "the temporary file was renamed into place");
});
