"use strict";
// Update offers the program must not install, each met by a fresh start (the task checks once
// at start): only a failed check is logged, every other refusal is silent, and the program
// goes on as before.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { startSession, paths } = require("../support");
const { startPlayer, prefsFile } = require("./player");
const { taggedLines } = require("./fail-common");

const MANIFEST = "/downloads/desktop/latest.json";
const INSTALLER = /^\/downloads\/desktop\/.*\.exe$/;

// Starts the player against the offer `prepare` publishes, waits for `settled` (the last
// request the program makes for it), uses the player once more, quits through the tray and
// resolves with the program's [update] lines.
async function meetOffer(t, prepare, settled) {
  const session = await startSession({ t });
  const radio = await session.startDevRadio();
  await prepare(radio);
  const p = await startPlayer(t, { session, radio });
  await radio.waitForRequest(settled, 20000);
  // One more round trip through the player, so that anything the offer would set off has had
  // its turn before the program ends.
  const before = (p.prefs() || {}).zr_station;
  await p.mpris.next();
  await session.waitForConfig(prefsFile(), (v) => v.zr_station !== undefined && v.zr_station !== before);
  assert.ok(p.app.running);
  await (await p.tray.menu()).click("ZENTROVA Radio beenden");
  assert.deepEqual(await p.app.waitForExit(15000), { code: 0, signal: null });
  return { lines: taggedLines(p.app).filter((l) => l.startsWith("[update]")), radio };
}

test("an endpoint answering 404 fails the check with one line", async (t) => {
  const { lines } = await meetOffer(t, (radio) => radio.update("missing"), { path: MANIFEST, status: 404 });
  assert.deepEqual(lines, ["[update] check failed: Could not fetch a valid release JSON from the remote"]);
});

test("a manifest cut in half fails the check with the reader's complaint", async (t) => {
  const { lines } = await meetOffer(t, (radio) => radio.host("web", "malformed", { match: MANIFEST }), { path: MANIFEST, where: (e) => e.fault === "malformed" });
  assert.equal(lines.length, 1, JSON.stringify(lines));
  assert.match(lines[0], /^\[update\] check failed: \S.*/);
});

test("an offer under the Windows keys alone, as the release channel publishes it, fails a Linux build's check and nothing is downloaded", async (t) => {
  const keys = paths.updatePlatformKeys();
  assert.ok(!keys.some((k) => k.startsWith("windows-")), `a build for Linux: ${keys}`);
  const { lines, radio } = await meetOffer(t, (r) => r.update("windows-only"), { path: MANIFEST, status: 200 });
  const tried = keys.map((k) => `"${k}"`).join(", ");
  assert.deepEqual(lines, [`[update] check failed: None of the fallback platforms \`[${tried}]\` were found in the response \`platforms\` object`]);
  assert.deepEqual(radio.requests({ path: INSTALLER }), []);
});

test("an endpoint answering 204 offers nothing and nothing is logged", async (t) => {
  const { lines, radio } = await meetOffer(t, (r) => r.update("no-update"), { path: MANIFEST, status: 204 });
  assert.deepEqual(lines, []);
  assert.deepEqual(radio.requests({ path: INSTALLER }), []);
});

test("an installer signed with another key is downloaded and dropped silently", async (t) => {
  const { lines } = await meetOffer(t, (radio) => radio.update("wrong-key"), { path: INSTALLER, status: 200 });
  assert.deepEqual(lines, ["[update] downloading 2.12.0"]);
});

test("a signed file that is no installer fails its install silently and the program goes on", async (t) => {
  const { lines } = await meetOffer(t, (radio) => radio.update("not-installer"), { path: INSTALLER, status: 200 });
  assert.deepEqual(lines, ["[update] downloading 2.12.0", "[update] installing 2.12.0"]);
});
