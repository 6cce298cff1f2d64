"use strict";
// A session: its parts start, its environment is its own, and nothing it started outlives it,
// not even when the test process is killed.
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { test } = require("node:test");
const { startSession, until, paths } = require("..");
const { isAlive, descendants, commandName } = require("../procs");

const names = (session) => session.programs.filter((p) => p.running).map((p) => p.name);

test("a full session starts its parts and stop() leaves no process and no folder", async () => {
  const session = await startSession();
  assert.deepEqual(names(session).sort(), ["Xvfb", "dbus-daemon", "openbox", "parec (latency)", "pulseaudio"]);
  assert.match(session.env.DISPLAY, /^:\d+$/);
  assert.match(session.env.DBUS_SESSION_BUS_ADDRESS, /^unix:path=/);
  const sleeper = session.spawn("sh", ["-c", "sleep 300 & sleep 300; wait"]);
  await until("the sleepers", () => session.leftovers().length >= 8);
  const pids = session.leftovers();
  assert.ok(pids.includes(sleeper.pid) && session.pids().every((p) => pids.includes(p)));
  await session.stop();
  assert.deepEqual(pids.filter(isAlive), []);
  assert.deepEqual(session.leftovers(), []);
  assert.equal(fs.existsSync(session.dirs.root), false);
});

test("descendants lists children and grandchildren, and nothing once the process has ended", async (t) => {
  const session = await startSession({ t, display: false, dbus: false, audio: false });
  const shell = session.spawn("sh", ["-c", "sh -c 'sleep 300; true' & sleep 300; wait"]);
  await until("the sleepers", () => descendants(shell.pid).length >= 3);
  const found = descendants(shell.pid);
  assert.equal(found.length, 3);
  assert.ok(found.every((pid) => session.leftovers().includes(pid)));
  assert.deepEqual(found.map(commandName).sort(), ["sh", "sleep", "sleep"]);
  await session.stop();
  assert.deepEqual(descendants(shell.pid), []);
});

test("programs see the session's own home, XDG folders, display, bus and sound server", async (t) => {
  const session = await startSession({ t, display: { width: 800, height: 600 }, env: { ZR_EXTRA: "yes" } });
  const env = Object.fromEntries((await session.check("env")).split("\n").filter(Boolean).map((l) => [l.slice(0, l.indexOf("=")), l.slice(l.indexOf("=") + 1)]));
  for (const [name, dir] of [["HOME", "home"], ["XDG_CONFIG_HOME", "config"], ["XDG_DATA_HOME", "data"], ["XDG_CACHE_HOME", "cache"], ["XDG_RUNTIME_DIR", "runtime"]]) {
    assert.equal(env[name], session.dirs[dir], name);
    assert.ok(env[name].startsWith(session.dirs.root) && fs.statSync(env[name]).isDirectory(), name);
  }
  assert.equal(env.ZR_EXTRA, "yes");
  assert.equal(env.DISPLAY, session.display);
  assert.equal(env.WAYLAND_DISPLAY, undefined);
  // The clients reach this session's daemons, not any other.
  assert.match(await session.check("xwininfo", ["-root"]), /Width: 800\n\s*Height: 600\n/);
  const names = await session.bus.listNames();
  assert.ok(names.includes("org.freedesktop.DBus"));
  assert.match(await session.check("pactl", ["info"]), /Default Sink: out/);
  assert.equal((await session.check("sh", ["-c", "echo $PULSE_SERVER"])).trim(), `unix:${path.join(session.dirs.pulse, "native")}`);
});

test("each part is optional, and a missing one is unreachable rather than borrowed", async (t) => {
  const session = await startSession({ t, display: false, dbus: false, audio: false });
  assert.deepEqual(session.programs, []);
  assert.equal(session.env.DISPLAY, undefined);
  const bus = await session.run("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"]);
  assert.notEqual(bus.code, 0);
  const sound = await session.run("pactl", ["info"]);
  assert.notEqual(sound.code, 0);
  // No sound server was started on demand.
  assert.deepEqual(session.leftovers(), []);
});

test("two sessions side by side get their own display, bus and sound server", async (t) => {
  const [a, b] = await Promise.all([startSession({ t, audio: true }), startSession({ t, audio: true })]);
  assert.notEqual(a.display, b.display);
  assert.notEqual(a.env.DBUS_SESSION_BUS_ADDRESS, b.env.DBUS_SESSION_BUS_ADDRESS);
  const peer = await a.startPeer({ name: "org.zentrova.OnlyInA" });
  assert.ok((await a.bus.listNames()).includes(peer.busName));
  assert.ok(!(await b.bus.listNames()).includes(peer.busName));
  a.spawn("xlogo", ["-geometry", "100x100+10+10"]);
  await a.windows.find({ className: "xlogo" });
  assert.deepEqual(await b.windows.search({ className: "xlogo" }), []);
});

test("a killed test process leaves nothing behind: the reaper ends its sessions", async () => {
  const script = `
    const { startSession } = require(${JSON.stringify(path.join(__dirname, ".."))});
    startSession().then((s) => {
      s.spawn("sleep", ["300"]);
      console.log(JSON.stringify({ marker: s.id, root: s.dirs.root, pids: s.pids() }));
    });`;
  const child = spawn(process.execPath, ["-e", script], { stdio: ["ignore", "pipe", "inherit"], env: process.env });
  const started = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      if (out.includes("\n")) resolve(JSON.parse(out));
    });
    child.on("exit", (code) => reject(new Error(`the child ended with ${code}`)));
  });
  assert.equal(started.pids.length, 6);
  assert.ok(started.pids.every(isAlive));
  child.kill("SIGKILL");
  await until("the reaper to end the session", () => started.pids.every((p) => !isAlive(p)) && !fs.existsSync(started.root), { timeoutMs: 15000 });
});

test("a program's lines, its end and its stop", async (t) => {
  const session = await startSession({ t, display: false, dbus: false, audio: false });
  const talker = session.spawn("sh", ["-c", "echo one; echo two >&2; printf 'no newline'; exit 3"]);
  const two = await talker.waitForLine(/^tw(o)$/, 5000, { stream: "stderr" });
  assert.equal(two[1], "o");
  assert.deepEqual(await talker.waitForExit(5000), { code: 3, signal: null });
  await talker.waitForLine(/^no newline$/, 1000);
  assert.deepEqual(talker.lines.map((l) => [l.stream, l.text]).sort(), [["stderr", "two"], ["stdout", "no newline"], ["stdout", "one"]]);
  await assert.rejects(talker.waitForLine(/^three$/, 5000), /ended \(code 3\) before a line matching/);

  const waiter = session.spawn("sh", ["-c", "echo first; sleep 0.3; echo first again; sleep 300"]);
  const first = await waiter.waitForLine(/^first/);
  const again = await waiter.waitForLine(/^first/, 5000, { after: first.line + 1 });
  assert.equal(again.input, "first again");
  await assert.rejects(waiter.waitForLine(/never/, 200), /no line matching \/never\/ within 200 ms/);
  assert.deepEqual(await waiter.stop(), { code: null, signal: "SIGTERM" });

  // A program that ignores SIGTERM is killed after the grace time, with its children.
  const stubborn = session.spawn("sh", ["-c", "trap '' TERM; sleep 300 & echo started; wait"]);
  await stubborn.waitForLine(/started/);
  const group = session.leftovers();
  assert.equal(group.length, 2);
  assert.deepEqual(await stubborn.stop(300), { code: null, signal: "SIGKILL" });
  await until("the group to end", () => group.every((p) => !isAlive(p)));
  await assert.rejects(stubborn.waitForExit(10).then(() => stubborn.waitForLine(/x/, 10)), /ended \(signal SIGKILL\)/);
});

test("with a logs folder, stop() leaves each program's output and the request logs there", async () => {
  const logs = fs.mkdtempSync(path.join(require("node:os").tmpdir(), "zr-e2e-logs-"));
  try {
    const session = await startSession({ display: false, dbus: false, audio: false, logs });
    const talker = session.spawn("sh", ["-c", "echo out; echo err >&2"], { name: "talker" });
    await talker.waitForExit(5000);
    fs.writeFileSync(path.join(session.dirs.root, "requests.jsonl"), '{"path":"/x"}\n');
    await session.stop();
    const dir = path.join(logs, session.id);
    assert.deepEqual(fs.readdirSync(dir).sort(), ["0-talker.log", "requests.jsonl"]);
    assert.deepEqual(fs.readFileSync(path.join(dir, "0-talker.log"), "utf8").split("\n").sort(), ["", "  out", "! err"]);
    assert.equal(fs.readFileSync(path.join(dir, "requests.jsonl"), "utf8"), '{"path":"/x"}\n');
  } finally {
    fs.rmSync(logs, { recursive: true, force: true });
  }
});

test("a program that cannot start says so", async (t) => {
  const session = await startSession({ t, display: false, dbus: false, audio: false });
  const missing = session.spawn("/nonexistent/zr-program");
  await assert.rejects(missing.waitForLine(/x/, 5000), /ENOENT/);
  assert.match((await missing.waitForExit(1000)).error, /ENOENT/);
});

test("config files: prepared before a program starts, read back after it wrote them", async (t) => {
  const session = await startSession({ t, display: false, dbus: false, audio: false });
  const app = paths.appIdentifier();
  assert.match(app, /^[a-z0-9.]+$/);
  const prepared = session.writeConfig(`${app}/prefs.json`, { volume: 0.5 });
  assert.equal(prepared, path.join(session.env.XDG_CONFIG_HOME, app, "prefs.json"));
  assert.equal(await session.check("sh", ["-c", `cat "$XDG_CONFIG_HOME/${app}/prefs.json"`]), '{\n  "volume": 0.5\n}\n');
  assert.equal(session.readConfig("other/prefs.json"), null);
  const writer = session.spawn("sh", ["-c", 'mkdir -p "$XDG_CONFIG_HOME/other"; printf \'{"a":\' > "$XDG_CONFIG_HOME/other/prefs.json"; sleep 0.3; printf \'1}\' >> "$XDG_CONFIG_HOME/other/prefs.json"']);
  assert.deepEqual(await session.waitForConfig("other/prefs.json", (p) => p.a === 1), { a: 1 });
  await writer.waitForExit();
  await assert.rejects(session.waitForConfig("other/prefs.json", (p) => p.a === 2, 300), /timed out after 300 ms/);
});
