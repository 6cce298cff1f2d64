"use strict";
// An isolated desktop for one test: its own home and XDG folders, an Xvfb display with a
// window manager (or a Wayland compositor with XWayland), a private session bus and a sound
// server with a null sink, each optional.
// Everything started in it carries a marker in its environment; `stop()` ends all of it, and
// a reaper process does the same if the test process dies first.
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { run, check, sleep, until } = require("./exec");
const { Program } = require("./program");
const { MARKER, markedProcesses, isAlive, killAll } = require("./procs");
const { startXvfb, startWindowManager, Windows } = require("./display");
const { startWeston } = require("./weston");
const { startBus, busAddress, Bus } = require("./dbus");
const { startPulse, pulseClientEnv, Audio } = require("./audio");
const { startPeer, startWatcher } = require("./peer");
const { TrayItem, trayItemFrom } = require("./tray");
const { MprisPlayer, listPlayers } = require("./mpris");
const { startDevRadio } = require("./devradio");
const { Browser } = require("./browser");

// What a session takes over from the test's own environment; the rest is its own.
const INHERITED = /^(PATH|LANG|LANGUAGE|LC_\w+|TZ|TERM|USER|LOGNAME|SHELL|TMPDIR|[AUTL]SAN_OPTIONS|G_DEBUG|G_MESSAGES_DEBUG)$/;

const live = new Set();
let reaper = null;

function tellReaper(line) {
  if (!reaper) {
    reaper = spawn(process.execPath, [path.join(__dirname, "reaper.js")], { detached: true, stdio: ["pipe", "ignore", "ignore"] });
    reaper.unref();
    reaper.stdin.unref?.();
    reaper.stdin.on("error", () => {});
    // Last resort when the test process ends with sessions still running.
    process.once("exit", () => {
      for (const session of live) for (const program of session.programs) program.signal("SIGKILL");
    });
  }
  reaper.stdin.write(`${line}\n`);
}

function makeDirs(root) {
  const dirs = {
    root,
    home: path.join(root, "home"),
    config: path.join(root, "config"),
    data: path.join(root, "data"),
    cache: path.join(root, "cache"),
    state: path.join(root, "state"),
    runtime: path.join(root, "run"),
  };
  dirs.pulse = path.join(dirs.runtime, "pulse");
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  return dirs;
}

class Session {
  constructor({ env = {}, keep = false, logs, wayland = false } = {}) {
    this.id = crypto.randomBytes(6).toString("hex");
    this.keep = keep;
    this.logs = logs;
    this.dirs = makeDirs(fs.mkdtempSync(path.join(os.tmpdir(), "zr-e2e-")));
    this.programs = [];
    this.stopped = false;
    const inherited = Object.fromEntries(Object.entries(process.env).filter(([k]) => INHERITED.test(k)));
    this.env = {
      ...inherited,
      HOME: this.dirs.home,
      XDG_CONFIG_HOME: this.dirs.config,
      XDG_DATA_HOME: this.dirs.data,
      XDG_CACHE_HOME: this.dirs.cache,
      XDG_STATE_HOME: this.dirs.state,
      XDG_RUNTIME_DIR: this.dirs.runtime,
      // Until the parts start: nothing to reach, and nothing started on demand.
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(this.dirs.runtime, "no-bus")}`,
      ...pulseClientEnv(this.dirs.pulse),
      // On a Wayland desktop programs choose their backend themselves, as they would there.
      ...(wayland ? { XDG_SESSION_TYPE: "wayland" } : { GDK_BACKEND: "x11", XDG_SESSION_TYPE: "x11" }),
      NO_AT_BRIDGE: "1",
      GSETTINGS_BACKEND: "memory",
      ...env,
      [MARKER]: this.id,
    };
    this.windows = new Windows(this);
    this.bus = new Bus(this);
    this.audio = new Audio(this);
    live.add(this);
    tellReaper(`add ${this.id} ${keep ? "" : this.dirs.root}`);
  }

  // Starts a program in the session (see Program); it is ended by stop() at the latest.
  spawn(cmd, args = [], options = {}) {
    if (this.stopped) throw new Error("the session has stopped");
    // Windows of an ended program must be gone from the window manager before another starts.
    const afterExit = () => (this.wm && this.wm.running && !this.stopped ? this.windows.settle() : undefined);
    const program = new Program(cmd, args, { cwd: this.dirs.home, afterExit, ...options, env: this.envWith(options.env) });
    this.programs.push(program);
    return program;
  }

  envWith(extra = {}) {
    return { ...this.env, ...extra, [MARKER]: this.id };
  }

  // Runs a command in the session to its end: { code, signal, stdout, stderr }.
  run(cmd, args = [], options = {}) {
    return run(cmd, args, { cwd: this.dirs.home, ...options, env: this.envWith(options.env) });
  }

  // Runs a command in the session and resolves with its stdout; rejects when it fails.
  check(cmd, args = [], options = {}) {
    return check(cmd, args, { cwd: this.dirs.home, ...options, env: this.envWith(options.env) });
  }

  // A file under the session's XDG_CONFIG_HOME (for the program's prefs.json and the like).
  configPath(...parts) {
    return path.join(this.dirs.config, ...parts);
  }

  // Writes a file under XDG_CONFIG_HOME before a program starts: objects as JSON, text as given.
  writeConfig(relative, content) {
    const file = this.configPath(relative);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, typeof content === "string" || Buffer.isBuffer(content) ? content : `${JSON.stringify(content, null, 2)}\n`);
    return file;
  }

  // A JSON file under XDG_CONFIG_HOME, parsed; null while it is missing.
  readConfig(relative) {
    const file = this.configPath(relative);
    return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : null;
  }

  // Waits until the JSON file exists, parses and satisfies `probe`, and resolves with it.
  async waitForConfig(relative, probe = () => true, timeoutMs = 10000) {
    return until(`${relative} ${probe}`, () => {
      const value = this.readConfig(relative);
      return value !== null && probe(value) ? value : null;
    }, { timeoutMs, intervalMs: 100 });
  }

  screenshot(file, window) {
    return this.windows.screenshot(file, window);
  }

  startPeer(options) {
    return startPeer(this, options);
  }

  startWatcher() {
    return startWatcher(this);
  }

  startDevRadio(options) {
    return startDevRadio(this, options);
  }

  // Makes a stand-in the session's default web browser (see Browser); call it before the
  // program that opens links starts.
  installBrowser() {
    return new Browser(this);
  }

  trayItem(busName, objectPath) {
    return new TrayItem(this.bus, busName, objectPath);
  }

  // The item that registers with `watcher` (waits for the registration).
  trayItemFrom(watcher, timeoutMs) {
    return trayItemFrom(this.bus, watcher, timeoutMs);
  }

  mpris(name) {
    return new MprisPlayer(this, name);
  }

  players() {
    return listPlayers(this);
  }

  // Process ids of the programs started here that still run.
  pids() {
    return this.programs.filter((p) => p.running && p.pid).map((p) => p.pid);
  }

  // Every process that carries this session's marker, whoever started it.
  leftovers() {
    return markedProcesses(this.id);
  }

  // Leaves every program's output and the session's request logs in `<logs>/<id>/`, for a
  // look after a failed run.
  saveLogs() {
    const dir = path.join(this.logs, this.id);
    fs.mkdirSync(dir, { recursive: true });
    this.programs.forEach((program, index) => {
      fs.writeFileSync(path.join(dir, `${index}-${path.basename(program.name)}.log`), `${program.marked()}\n`);
    });
    for (const name of fs.readdirSync(this.dirs.root)) {
      if (name.endsWith(".jsonl")) fs.copyFileSync(path.join(this.dirs.root, name), path.join(dir, name));
    }
  }

  // Ends every program (latest first), then anything else that carries the marker, and
  // removes the folders unless the session was started with `keep`.
  async stop() {
    if (this.stopped) return;
    this.stopped = true;
    for (const program of [...this.programs].reverse()) await program.stop();
    for (let round = 0; round < 20; round++) {
      const rest = this.leftovers().filter(isAlive);
      if (!rest.length) break;
      killAll(rest);
      await sleep(50);
    }
    if (this.logs) this.saveLogs();
    if (!this.keep) fs.rmSync(this.dirs.root, { recursive: true, force: true });
    live.delete(this);
    tellReaper(`drop ${this.id}`);
  }
}

// options: { display: true | false | { width, height, depth } (1280×1024×24), wm (true: needs
// the display), wayland (weston with XWayland instead of Xvfb and Openbox; its own X window
// manager in place of `wm`), dbus, audio, env (more variables), keep (leave the folders; also
// ZR_E2E_KEEP=1), logs (a folder that keeps the programs' output and the request logs at the
// end; also ZR_E2E_LOGS), t (a node:test context or suite whose end stops the session) }.
async function startSession({
  display = true, wm = true, wayland = false, dbus = true, audio = true, env,
  keep = process.env.ZR_E2E_KEEP === "1", logs = process.env.ZR_E2E_LOGS, t,
} = {}) {
  const session = new Session({ env, keep, logs, wayland });
  if (t) t.after(() => session.stop());
  try {
    const parts = [];
    if (dbus) {
      session.env.DBUS_SESSION_BUS_ADDRESS = busAddress(session.dirs.runtime);
      parts.push(startBus(session).then((p) => { session.busDaemon = p; }));
    }
    if (audio) parts.push(startPulse(session).then((p) => { session.pulse = p; }));
    if (wayland) {
      parts.push((async () => {
        const desktop = await startWeston(session, display === true ? {} : display);
        session.compositor = desktop.program;
        session.wayland = desktop.wayland;
        session.display = desktop.display;
        session.env.WAYLAND_DISPLAY = desktop.wayland;
        session.env.DISPLAY = desktop.display;
      })());
    } else if (display) {
      parts.push((async () => {
        const x = await startXvfb(session, display === true ? {} : display);
        session.xvfb = x.program;
        session.display = x.display;
        session.env.DISPLAY = x.display;
        if (wm) session.wm = await startWindowManager(session);
      })());
    }
    const results = await Promise.allSettled(parts);
    const failed = results.find((r) => r.status === "rejected");
    if (failed) throw failed.reason;
  } catch (e) {
    await session.stop();
    throw e;
  }
  return session;
}

module.exports = { startSession, Session };
