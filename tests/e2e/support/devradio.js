"use strict";
// The stand-in radio, music and web hosts (tools/dev-radio) for a test: started on a state
// folder, its request log read back, its control API called.
//
// The demo build talks to the fixed ports, so tests of the real program use `ports: "fixed"`
// (the default) and must not run beside each other: ctest's RESOURCE_LOCK dev_radio_ports
// keeps them apart. Tests of the stand-in alone use `ports: "random"`.
const fs = require("node:fs");
const path = require("node:path");
const { request } = require("../../../tools/dev-radio/testing");
const { until } = require("./exec");
const { repoRoot, devRadioState, demoPortOffset } = require("./paths");

const SERVER = path.join(repoRoot, "tools", "dev-radio", "server.js");

function matches(entry, { path: p, method, host, status, since, where } = {}) {
  if (p !== undefined && !(p instanceof RegExp ? p.test(entry.path) : entry.path === p)) return false;
  if (method !== undefined && entry.method !== method) return false;
  if (host !== undefined && entry.host !== host) return false;
  if (status !== undefined && entry.status !== status) return false;
  if (since !== undefined && !(entry.seq >= since)) return false;
  return !where || where(entry);
}

class DevRadio {
  constructor(program, ready, state) {
    this.program = program;
    this.ports = ready.ports;
    this.urls = ready.urls;
    this.logFile = ready.log;
    this.caFile = ready.ca;
    this.ca = fs.readFileSync(ready.ca);
    this.state = state;
  }

  // The request log: every entry, or those matching { path (exact or RegExp), method, host,
  // status, since (seq), where (function) }.
  requests(filter) {
    const entries = [];
    for (const line of fs.readFileSync(this.logFile, "utf8").split("\n")) {
      if (!line) continue;
      try {
        entries.push(JSON.parse(line));
      } catch {
        // a line still being written
      }
    }
    return filter ? entries.filter((e) => matches(e, filter)) : entries;
  }

  // The seq that the next logged request will carry at the earliest, for `since`.
  mark() {
    const entries = this.requests();
    return entries.length ? Math.max(...entries.map((e) => e.seq ?? 0)) + 1 : 0;
  }

  async waitForRequest(filter, timeoutMs = 10000) {
    return until(`a request ${JSON.stringify(filter, (k, v) => (v instanceof RegExp ? String(v) : v))}`, () => this.requests(filter)[0], { timeoutMs, intervalMs: 100 });
  }

  // One call of the control API; rejects on a refused call.
  async control(method, route, body) {
    const answer = await request(`http://127.0.0.1:${this.ports.control}${route}`, {
      method, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = answer.text ? answer.json() : null;
    if (answer.status >= 400) throw new Error(`dev-radio ${method} ${route}: ${answer.status} ${answer.text}`);
    return json;
  }

  getState() {
    return this.control("GET", "/state");
  }

  // mode: up, down, reset, error, malformed; options: { delay, status, match }.
  host(host, mode, options = {}) {
    return this.control("POST", "/host", { host, mode, ...options });
  }

  slow(host, delay, options = {}) {
    return this.host(host, "up", { delay, ...options });
  }

  station(station, changes) {
    return this.control("POST", "/station", { station, ...changes });
  }

  advance(station) {
    return this.station(station, { advance: true });
  }

  stall(station, stall = true) {
    return this.station(station, { stall });
  }

  offline(station, offline = true) {
    return this.station(station, { offline });
  }

  // variant: good, windows-only, tampered, wrong-key, wrong-version, not-installer, same-version, no-update, missing.
  update(variant, options = {}) {
    return this.control("POST", "/update", { variant, ...options });
  }

  reset() {
    return this.control("POST", "/reset");
  }

  // A request to one of the hosts, trusting the stand-in's certificate.
  get(url, options = {}) {
    return request(url, { ca: this.ca, ...options });
  }

  async stop() {
    return this.program.stop();
  }
}

// Runs inside `session` (which ends it). options: { state (default: the build's), fresh (a new state folder), ports:
// "fixed" | "random", portOffset, burstMs }.
async function startDevRadio(session, { state, fresh = false, ports = "fixed", portOffset, burstMs } = {}) {
  const scratch = session.dirs.root;
  const folder = fresh ? fs.mkdtempSync(path.join(scratch, "dev-radio-state-")) : path.resolve(state || devRadioState());
  const log = path.join(scratch, `dev-radio-${Date.now()}.jsonl`);
  const args = [SERVER, "--state", folder, "--log", log];
  if (ports === "random") args.push("--random-ports");
  else {
    // The fixed ports, shifted as this build shifted them.
    const offset = portOffset === undefined ? demoPortOffset() : portOffset;
    if (offset) args.push("--port-offset", String(offset));
  }
  if (burstMs !== undefined) args.push("--burst-ms", String(burstMs));
  const program = session.spawn(process.execPath, args, { name: "dev-radio" });
  const m = await program.waitForLine(/^\[dev-radio\] ready (.*)$/, 120000, { stream: "stdout" });
  return new DevRadio(program, JSON.parse(m[1]), folder);
}

module.exports = { startDevRadio, DevRadio };
