"use strict";
// Helpers for tests that run the stand-in: a prepared state folder shared by the test runs,
// a server on free ports, requests that trust the stand-in's CA, and audio measurements made
// by decoding with ffmpeg.
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const https = require("node:https");
const os = require("node:os");
const path = require("node:path");
const { spawn, spawnSync } = require("node:child_process");
const { prepare } = require("./prepare");

const SERVER = path.join(__dirname, "server.js");

function testState() {
  const dir = process.env.DEV_RADIO_TEST_STATE || path.join(os.tmpdir(), "zentrova-dev-radio-test");
  prepare(dir);
  return dir;
}

// One GET or other request; resolves with status, headers and the whole body.
function request(url, { method = "GET", body, headers = {}, ca } = {}) {
  const u = new URL(url);
  const mod = u.protocol === "https:" ? https : http;
  if (body !== undefined) headers = { ...headers, "Content-Length": Buffer.byteLength(body) };
  return new Promise((resolve, reject) => {
    const req = mod.request(u, { method, headers, ca, agent: false }, (res) => {
      const parts = [];
      res.on("data", (d) => parts.push(d));
      res.on("end", () => {
        const bytes = Buffer.concat(parts);
        resolve({ status: res.statusCode, headers: res.headers, bytes, text: bytes.toString("utf8"), json: () => JSON.parse(bytes.toString("utf8")) });
      });
      res.on("error", reject);
    });
    req.on("error", reject);
    req.end(body);
  });
}

// Reads a stream for `ms` and returns what arrived, with the response headers.
function collect(url, ms, { ca } = {}) {
  const u = new URL(url);
  const mod = u.protocol === "https:" ? https : http;
  return new Promise((resolve, reject) => {
    const req = mod.get(u, { ca, agent: false }, (res) => {
      const parts = [];
      res.on("data", (d) => parts.push(d));
      setTimeout(() => {
        req.destroy();
        resolve({ status: res.statusCode, headers: res.headers, bytes: Buffer.concat(parts) });
      }, ms);
    });
    req.on("error", reject);
  });
}

async function startServer(extraArgs = []) {
  const state = testState();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "zr-dev-radio-test-"));
  const log = path.join(scratch, "requests.jsonl");
  const child = spawn(process.execPath, [SERVER, "--state", state, "--random-ports", "--log", log, ...extraArgs], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const ready = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/^\[dev-radio\] ready (.*)$/m);
      if (m) resolve(JSON.parse(m[1]));
    });
    child.once("exit", (code) => reject(new Error(`server ended with ${code}`)));
  });
  const ca = fs.readFileSync(ready.ca);
  const control = ready.ports.control;
  const server = {
    ...ready,
    state,
    ca,
    get: (url, opts = {}) => request(url, { ca, ...opts }),
    getJson: async (url) => {
      const answer = await request(url, { ca });
      assert.equal(answer.status, 200, `${url}: ${answer.text}`);
      return answer.json();
    },
    collect: (url, ms) => collect(url, ms, { ca }),
    control: async (method, route, body) => {
      const answer = await request(`http://127.0.0.1:${control}${route}`, {
        method, body: body === undefined ? undefined : JSON.stringify(body),
      });
      return { status: answer.status, body: answer.json() };
    },
    logEntries: () => fs.readFileSync(log, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l)),
    stop: async () => {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        await exited;
      }
      fs.rmSync(scratch, { recursive: true, force: true });
    },
  };
  return server;
}

// Decodes MP3 bytes with ffmpeg into mono 16-bit samples and its own loudness measurement.
function decodeMp3(bytes, sampleRate = 22050) {
  const run = spawnSync("ffmpeg", [
    "-hide_banner", "-nostats", "-f", "mp3", "-i", "pipe:0", "-af", "volumedetect",
    "-ac", "1", "-ar", String(sampleRate), "-f", "s16le", "pipe:1",
  ], { input: bytes, maxBuffer: 256 << 20 });
  assert.equal(run.status, 0, `ffmpeg: ${run.stderr}`);
  const log = run.stderr.toString();
  const mean = log.match(/mean_volume: (-?[\d.]+|-inf) dB/);
  const samples = new Int16Array(run.stdout.buffer, run.stdout.byteOffset, run.stdout.length / 2);
  return { samples, sampleRate, seconds: samples.length / sampleRate, meanVolume: mean ? Number(mean[1]) : -Infinity, log };
}

// ffprobe's view of MP3 bytes: codec, sample rate, channels and bit rate of the stream.
function probeMp3(bytes) {
  const run = spawnSync("ffprobe", [
    "-hide_banner", "-v", "error", "-f", "mp3", "-i", "pipe:0", "-show_streams", "-of", "json",
  ], { input: bytes, maxBuffer: 64 << 20 });
  assert.equal(run.status, 0, `ffprobe: ${run.stderr}`);
  return JSON.parse(run.stdout.toString()).streams[0];
}

// Power of one frequency in the samples (Goertzel).
function tonePower(samples, sampleRate, freq) {
  const w = (2 * Math.PI * freq) / sampleRate;
  const k = 2 * Math.cos(w);
  let s1 = 0;
  let s2 = 0;
  for (const x of samples) {
    const s0 = x / 32768 + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / samples.length;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns true; fails with `what` after `ms`.
async function waitFor(what, probe, ms = 5000) {
  for (const until = Date.now() + ms; !(await probe());) {
    if (Date.now() > until) assert.fail(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The update key setting is the text of the .pub file in Base64, with the key id of its
// comment line in all 16 digits, where minisign leaves out leading zeros.
function assertKeySettingOf(setting, pubFile) {
  const file = fs.readFileSync(pubFile, "utf8").split("\n");
  const lines = Buffer.from(setting, "base64").toString("utf8").split("\n");
  assert.deepEqual([lines.length, lines[2]], [3, ""], "two lines, each ended");
  assert.equal(lines[1], file[1], "the key line of the .pub file");
  const id = file[0].match(/^untrusted comment: minisign public key ([0-9A-F]+)$/)[1];
  assert.equal(lines[0], `untrusted comment: minisign public key ${id.padStart(16, "0")}`);
}

module.exports = { testState, startServer, request, decodeMp3, probeMp3, tonePower, sleep, waitFor, assertKeySettingOf };
