"use strict";
// The program's web processes get a bus of their own, whose socket lives in a folder of the
// user's runtime folder. However the program ends, that folder goes with it; one that a killed
// run left behind goes with the next start, and nothing else there is touched.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const net = require("node:net");
const path = require("node:path");
const { startSession, until, descendants, commandName, paths } = require("../support");
const { PROGRAM, waitUntilReady } = require("./player");

const BUS_FOLDER = /^web-process-bus-/;

function busFolders(folder) {
  return fs.readdirSync(folder).filter((name) => BUS_FOLDER.test(name)).sort();
}

// Starts the program and waits until its bus listens in `folder` and its main window shows the
// player; answers the program, its main window and the name of its bus folder. A signal to the
// program's group any sooner can reach its web process before that has reported to the
// program, whose engine then aborts it.
async function startProgram(session, { folder = session.dirs.runtime, env } = {}) {
  const before = new Set(busFolders(folder));
  const app = session.spawn(PROGRAM, [], { env });
  const main = await session.windows.find({ name: "ZENTROVA Radio", pid: app.pid, visible: true }, 30000);
  let own;
  await until("the program's bus folder", () => {
    own = busFolders(folder).find((name) => !before.has(name));
    return own !== undefined && fs.existsSync(path.join(folder, own, "bus"));
  }, { timeoutMs: 10000 });
  await waitUntilReady(session, main);
  return { app, main, own };
}

// The session bus address of each of the program's web processes.
function webProcessBuses(app) {
  return descendants(app.pid)
    .filter((pid) => commandName(pid) === "WebKitWebProces")
    .map((pid) => {
      const environ = fs.readFileSync(`/proc/${pid}/environ`, "latin1").split("\0");
      return (environ.find((v) => v.startsWith("DBUS_SESSION_BUS_ADDRESS=")) || "").split("=").slice(1).join("=");
    });
}

const withTray = [
  { name: "the tray's quit", end: async ({ tray }) => (await tray.menu()).click("ZENTROVA Radio beenden") },
  { name: "SIGTERM to the program, as at logout", end: ({ app }) => process.kill(app.pid, "SIGTERM") },
  { name: "SIGINT to its group, as Ctrl-C in a terminal", end: ({ app }) => app.signal("SIGINT") },
  { name: "SIGHUP to its group, as a closed terminal", end: ({ app }) => app.signal("SIGHUP") },
];

test("every way of ending the program with a tray ends it with 0 and removes its bus folder", async (t) => {
  const session = await startSession({ t });
  await session.startDevRadio();
  const watcher = await session.startWatcher();
  for (const c of withTray) {
    await t.test(c.name, async () => {
      const { app } = await startProgram(session);
      const tray = await session.trayItemFrom(watcher);
      await c.end({ app, tray });
      assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
      assert.deepEqual(busFolders(session.dirs.runtime), []);
    });
  }
});

test("without a tray, closing the main window and a failed start remove the bus folder", async (t) => {
  const session = await startSession({ t });
  await session.startDevRadio();

  await t.test("closing the main window ends the program with 0", async () => {
    const { app, main } = await startProgram(session);
    await session.windows.close(main);
    assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
    assert.deepEqual(busFolders(session.dirs.runtime), []);
  });

  await t.test("a start that fails after the bus is up ends with an error", async () => {
    fs.rmSync(session.configPath(paths.appIdentifier()), { recursive: true, force: true });
    fs.writeFileSync(session.configPath(paths.appIdentifier()), "not a folder");
    const app = session.spawn(PROGRAM, []);
    const { code } = await app.waitForExit(20000);
    fs.rmSync(session.configPath(paths.appIdentifier()));
    assert.notEqual(code, 0);
    assert.match(app.output("stderr"), /preferences folder/);
    assert.deepEqual(busFolders(session.dirs.runtime), []);
  });
});

// Killed, a run can remove nothing: its folder stays until a later start finds nobody serving it.
async function killedRun(session) {
  const run = await startProgram(session);
  process.kill(run.app.pid, "SIGKILL");
  assert.equal((await run.app.waitForExit(15000)).signal, "SIGKILL");
  assert.ok(fs.existsSync(path.join(session.dirs.runtime, run.own, "bus")), "the killed run's folder is there");
  return run.own;
}

test("a folder that a killed run left goes with the next start; a served one and another user's stay", async (t) => {
  const session = await startSession({ t });
  await session.startDevRadio();
  const runtime = session.dirs.runtime;
  const abandoned = await killedRun(session);

  // A folder whose socket still answers, as a run that is alive has.
  const served = path.join(runtime, "web-process-bus-live01");
  fs.mkdirSync(served, { mode: 0o700 });
  const server = net.createServer((socket) => socket.destroy());
  await new Promise((resolve) => server.listen(path.join(served, "bus"), resolve));
  t.after(() => server.close());
  const kept = [path.basename(served)];
  if (process.getuid() === 0) {
    const other = await killedRun(session);
    const nobody = Number((await session.check("id", ["-u", "nobody"])).trim());
    fs.chownSync(path.join(runtime, other, "bus"), nobody, nobody);
    fs.chownSync(path.join(runtime, other), nobody, nobody);
    kept.push(other);
  }

  const next = await startProgram(session);
  await until("the killed run's folder to go", () => !fs.existsSync(path.join(runtime, abandoned)), { timeoutMs: 10000 });
  assert.deepEqual(busFolders(runtime), [...kept, next.own].sort());

  next.app.signal("SIGTERM");
  assert.deepEqual(await next.app.waitForExit(15000), { code: 0, signal: null });
  assert.deepEqual(busFolders(runtime), kept.sort());
});

test("a runtime folder that cannot be written puts the bus in the temporary folder", async (t) => {
  const session = await startSession({ t });
  await session.startDevRadio();
  const temporary = path.join(session.dirs.root, "tmp");
  fs.mkdirSync(temporary, { mode: 0o700 });
  const env = { XDG_RUNTIME_DIR: path.join(session.dirs.root, "missing"), TMPDIR: temporary };

  const { app, own } = await startProgram(session, { folder: temporary, env });
  const address = `unix:path=${path.join(temporary, own, "bus")}`;
  assert.deepEqual([...new Set(webProcessBuses(app))], [address]);

  app.signal("SIGTERM");
  assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
  assert.deepEqual(busFolders(temporary), []);
});
