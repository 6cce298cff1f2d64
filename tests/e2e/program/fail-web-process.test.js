"use strict";
// The web process that runs the pages can end under the program: the out-of-memory killer picks
// it (it is the largest process), the engine crashes, or a hangup reaches the whole job. The
// desktop is told at once that nothing plays, the pages load anew and a station that played
// plays on; a page that keeps ending is not started again and again.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { descendants, commandName, sleep, until } = require("../support");
const { STATIONS } = require("../../../tools/dev-radio/lib/catalog");
const { startPlayer, PROGRAM } = require("./player");
const { rootAbove } = require("./play-page");
const { ownLines } = require("./desk");

// A fresh start is on the lowest station; the reloaded page plays its start jingle, so the
// station is told by its drone.
const STATION = STATIONS.reduce((a, b) => (b.id < a.id ? b : a));
const OTHER = STATIONS.find((s) => s !== STATION);
const STREAM = { host: "radio", path: new RegExp(`^/listen/${STATION.shortcode}/`) };

// Longer than this, "Playing" without a stream sounding is a claim, not the start of a stream.
const MOMENT_MS = 3000;

function webProcesses(app) {
  return descendants(app.pid).filter((pid) => commandName(pid) === "WebKitWebProces");
}

function kill(pids, signal) {
  assert.ok(pids.length > 0, "the program has a web process");
  for (const pid of pids) process.kill(pid, signal);
}

// What the desktop is told (MPRIS) beside what it hears (a stream of the sound server that is
// not corked), sampled until stop(), which answers the longest stretch in ms of "Playing"
// without a stream sounding.
function watchClaims(p) {
  let running = true;
  let since = null;
  let longest = 0;
  const sampling = (async () => {
    while (running) {
      const [status, inputs] = await Promise.all([p.mpris.status().catch(() => ""), p.session.audio.sinkInputs()]);
      const now = Date.now();
      const claimsSilently = status === "Playing" && !inputs.some((input) => !input.corked);
      if (claimsSilently && since === null) since = now;
      if (!claimsSilently) since = null;
      if (since !== null) longest = Math.max(longest, now - since);
      await sleep(100);
    }
  })();
  return {
    async stop() {
      running = false;
      await sampling;
      return longest;
    },
  };
}

// Waits until the web processes of `before` are gone and another one runs the pages.
async function waitForNewWebProcess(app, before) {
  return until("a new web process", () => {
    const now = webProcesses(app);
    return now.length > 0 && now.every((pid) => !before.includes(pid)) ? now : null;
  }, { timeoutMs: 15000 });
}

async function startPlaying(p) {
  await (await p.tray.menu()).click("Play / Pause");
  await p.mpris.waitForStatus("Playing", 15000);
  await waitForStation(p, 15000);
}

// Until the station's drone stands out of what the sound server plays.
async function waitForStation(p, timeoutMs) {
  await until("the station to be heard", async () => {
    const file = await p.session.audio.record(1);
    return (await rootAbove(file, STATION.sound.root, OTHER.sound.root)) > 10;
  }, { timeoutMs: Math.max(timeoutMs, 0), intervalMs: 0 });
}

// Asserts for `ms` that the desktop is not told of playing and no stream is asked for.
async function staysStopped(p, ms) {
  const since = p.radio.mark();
  const end = Date.now() + ms;
  while (Date.now() < end) {
    assert.notEqual(await p.mpris.status(), "Playing");
    await sleep(250);
  }
  assert.deepEqual(p.radio.requests({ ...STREAM, since }), [], "no stream was asked for");
}

test("a web process that ends while a station plays: the desktop is told, the station plays on, once a minute", async (t) => {
  const p = await startPlayer(t);
  await startPlaying(p);

  await t.test("killed while playing, the player sounds again within 15 s and never claims to play in silence", async () => {
    const after = p.app.lines.length;
    const claims = watchClaims(p);
    const lost = webProcesses(p.app);
    const since = p.radio.mark();
    const killedAt = Date.now();
    kill(lost, "SIGKILL");
    await waitForNewWebProcess(p.app, lost);
    await p.radio.waitForRequest({ ...STREAM, since }, 15000 - (Date.now() - killedAt));
    await waitForStation(p, 15000 - (Date.now() - killedAt));
    await p.mpris.waitForStatus("Playing");
    const longest = await claims.stop();
    assert.ok(longest < MOMENT_MS, `"Playing" without sound for ${longest} ms`);
    const lines = ownLines(p.app, after);
    assert.equal(lines.length, 1, `one line on standard error:\n${lines.join("\n")}`);
    assert.match(lines[0], /web process ended/);
    assert.ok(p.app.running);
  });

  await t.test("killed again at once, it stays stopped and says so", async () => {
    const after = p.app.lines.length;
    const lost = webProcesses(p.app);
    kill(lost, "SIGKILL");
    await p.mpris.waitForStatus("Stopped", MOMENT_MS);
    await waitForNewWebProcess(p.app, lost);
    // Longer than the first resume may take: the new page is up and is not started.
    await staysStopped(p, 15000);
    const lines = ownLines(p.app, after);
    assert.equal(lines.length, 1, `one line on standard error:\n${lines.join("\n")}`);
    assert.match(lines[0], /stays stopped/);
    assert.ok(p.app.running);
  });
});

test("started with SIGHUP ignored, a hangup leaves the player playing; SIGTERM ends it", async (t) => {
  // As `nohup` starts it: the shell's trap sets SIGHUP to ignored, and exec keeps that.
  const p = await startPlayer(t, { program: "/bin/sh", args: ["-c", 'trap "" HUP; exec "$0"', PROGRAM] });
  await startPlaying(p);

  await t.test("a SIGHUP to the program leaves it playing", async () => {
    process.kill(p.app.pid, "SIGHUP");
    await sleep(2000);
    assert.ok(p.app.running, "the program runs on");
    assert.equal(await p.mpris.status(), "Playing");
    await waitForStation(p, 5000);
  });

  await t.test("a SIGHUP to its group ends the web processes, and the player plays again within 20 s", async () => {
    const lost = webProcesses(p.app);
    const since = p.radio.mark();
    const hungUpAt = Date.now();
    p.app.signal("SIGHUP");
    await waitForNewWebProcess(p.app, lost);
    await p.radio.waitForRequest({ ...STREAM, since }, 20000 - (Date.now() - hungUpAt));
    await waitForStation(p, 20000 - (Date.now() - hungUpAt));
    assert.ok(p.app.running, "the program runs on");
  });

  await t.test("SIGTERM then ends it with 0 and leaves no bus folder", async () => {
    process.kill(p.app.pid, "SIGTERM");
    assert.deepEqual(await p.app.waitForExit(15000), { code: 0, signal: null });
    const folders = fs.readdirSync(p.session.dirs.runtime).filter((name) => name.startsWith("web-process-bus-"));
    assert.deepEqual(folders, []);
  });
});
