#!/usr/bin/env node
"use strict";
// Makes the stand-in's generated material in a state folder, once: the CA and the server
// certificate, the update key pairs and the stations' audio loops. Parts already there are
// kept, so every build and every start sees the same keys and certificate.
//
//   node tools/dev-radio/prepare.js --state <dir> [--port-offset <n>]
//
// Prints the demo build settings as JSON (also written to <dir>/build-settings.json).
const fs = require("node:fs");
const path = require("node:path");
const { STATIONS } = require("./lib/catalog");
const { loopFileName, encodeLoop } = require("./lib/audio");
const { keyPaths, generateKeyPair, publicKeySetting } = require("./lib/minisign");
const { tlsPaths, ensureTls } = require("./lib/tls");
const { portPlan, buildHosts } = require("./lib/ports");
const { parseArgs } = require("./lib/args");

// The update key the demo build trusts, and a second one whose signatures it must refuse.
const UPDATE_KEY = "zentrova-update";
const OTHER_KEY = "other-update";

function statePaths(dir) {
  return {
    tls: tlsPaths(path.join(dir, "tls")),
    updateKey: keyPaths(path.join(dir, "minisign"), UPDATE_KEY),
    otherKey: keyPaths(path.join(dir, "minisign"), OTHER_KEY),
    audio: (station) => path.join(dir, "audio", loopFileName(station)),
    settings: path.join(dir, "build-settings.json"),
  };
}

function sleep(ms) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

function pidAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === "EPERM";
  }
}

function lockOwner(lock) {
  try {
    return Number(fs.readFileSync(path.join(lock, "pid"), "utf8")) || 0;
  } catch {
    return 0;
  }
}

// One preparer at a time per state folder (tests and a demo start may race for it). A lock
// left by a preparer that died is taken over.
function withLock(dir, fn) {
  const lock = path.join(dir, ".prepare.lock");
  for (;;) {
    try {
      fs.mkdirSync(lock);
      break;
    } catch (e) {
      if (e.code !== "EEXIST") throw e;
      const pid = lockOwner(lock);
      const age = Date.now() - (fs.statSync(lock, { throwIfNoEntry: false })?.mtimeMs ?? Date.now());
      if (pid ? !pidAlive(pid) : age > 30000) fs.rmSync(lock, { recursive: true, force: true });
      else sleep(100);
    }
  }
  try {
    fs.writeFileSync(path.join(lock, "pid"), String(process.pid));
    return fn();
  } finally {
    fs.rmSync(lock, { recursive: true, force: true });
  }
}

function note(text) {
  process.stderr.write(`[dev-radio] ${text}\n`);
}

function ensureKey(paths, name) {
  if (fs.existsSync(paths.pub) && fs.existsSync(paths.sec)) return;
  fs.mkdirSync(path.dirname(paths.pub), { recursive: true });
  generateKeyPair(path.dirname(paths.pub), name);
  note(`made minisign key pair ${name}`);
}

function ensureAudio(p) {
  const audioDir = path.dirname(p.audio(STATIONS[0]));
  fs.mkdirSync(audioDir, { recursive: true });
  const current = new Set(STATIONS.map((s) => path.basename(p.audio(s))));
  for (const name of fs.readdirSync(audioDir)) {
    if (!current.has(name)) fs.rmSync(path.join(audioDir, name), { force: true });
  }
  for (const station of STATIONS) {
    const file = p.audio(station);
    if (fs.existsSync(file)) continue;
    fs.writeFileSync(`${file}.tmp`, encodeLoop(station));
    fs.renameSync(`${file}.tmp`, file);
    note(`made audio loop ${path.basename(file)}`);
  }
}

function prepare(dir, { offset = 0 } = {}) {
  dir = path.resolve(dir);
  fs.mkdirSync(dir, { recursive: true });
  return withLock(dir, () => {
    const p = statePaths(dir);
    for (const part of ensureTls(path.dirname(p.tls.cert))) note(`made ${part}`);
    ensureKey(p.updateKey, UPDATE_KEY);
    ensureKey(p.otherKey, OTHER_KEY);
    ensureAudio(p);
    const hosts = buildHosts(portPlan({ offset }));
    const settings = {
      radioHost: hosts.radio,
      musicHost: hosts.music,
      webHost: hosts.web,
      updatePubkey: publicKeySetting(p.updateKey.pub),
      pinnedCert: p.tls.cert,
      caCert: p.tls.caCert,
    };
    fs.writeFileSync(p.settings, `${JSON.stringify(settings, null, 2)}\n`);
    return settings;
  });
}

if (require.main === module) {
  try {
    const options = parseArgs(process.argv.slice(2), { values: ["state", "port-offset"] });
    if (!options.state) throw new Error("--state <dir> is required");
    const settings = prepare(options.state, { offset: Number(options["port-offset"] || 0) });
    process.stdout.write(`${JSON.stringify(settings)}\n`);
  } catch (e) {
    process.stderr.write(`[dev-radio] prepare failed: ${e.message}\n`);
    process.exit(1);
  }
}

module.exports = { prepare, statePaths };
