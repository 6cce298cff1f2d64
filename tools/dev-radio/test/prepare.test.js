"use strict";
// The prepare step: the TLS material, reuse of what is there, and the demo build settings.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn, spawnSync } = require("node:child_process");
const { testState, startServer, assertKeySettingOf } = require("../testing");
const { publicKeySetting } = require("../lib/minisign");

const ROOT = path.join(__dirname, "../../..");
const PREPARE = path.join(__dirname, "../prepare.js");

let scratch;
before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "zr-prepare-test-"));
});
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

function runPrepare(dir, args = []) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [PREPARE, "--state", dir, ...args], { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("exit", (code) => resolve({ code, out, err }));
  });
}

// Content digest of every file below dir, by relative path.
function digests(dir) {
  const result = {};
  for (const name of fs.readdirSync(dir, { recursive: true })) {
    const file = path.join(dir, name);
    if (fs.statSync(file).isFile()) result[name] = crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
  }
  return result;
}

const changed = (a, b) => Object.keys({ ...a, ...b }).filter((k) => a[k] !== b[k]).sort();

test("the server certificate is for 127.0.0.1 and chains to the generated CA", async () => {
  const tls = path.join(testState(), "tls");
  const ca = new crypto.X509Certificate(fs.readFileSync(path.join(tls, "ca.pem")));
  const cert = new crypto.X509Certificate(fs.readFileSync(path.join(tls, "server.pem")));
  assert.equal(ca.ca, true);
  assert.equal(cert.ca, false);
  assert.match(cert.subjectAltName, /IP Address:127\.0\.0\.1/);
  assert.ok(cert.checkIssued(ca) && cert.verify(ca.publicKey));
  assert.ok(cert.checkPrivateKey(crypto.createPrivateKey(fs.readFileSync(path.join(tls, "server.key")))));
  const verify = spawnSync("openssl", ["verify", "-CAfile", path.join(tls, "ca.pem"), path.join(tls, "server.pem")]);
  assert.equal(verify.status, 0, String(verify.stderr));

  const server = await startServer();
  try {
    const url = `${server.urls.web}/impressum`;
    await assert.rejects(server.get(url, { ca: undefined }), /self[- ]signed|unable to (get|verify)/i);
    // Trusting exactly the server certificate (as the pinned build does) works for a real client.
    const curl = spawnSync("curl", ["-sS", "-o", "/dev/null", "-w", "%{http_code}", "--cacert", path.join(tls, "server.pem"), url]);
    assert.equal(String(curl.stdout), "200", String(curl.stderr));
  } finally {
    await server.stop();
  }
});

test("a second prepare reuses everything; a removed part is made again, with what depends on it", async () => {
  const dir = path.join(scratch, "reuse");
  // Without the request log and the scratch and lock folders of preparers running meanwhile.
  const copied = (src) => !src.endsWith(".jsonl") && !path.basename(src).startsWith(".");
  fs.cpSync(testState(), dir, { recursive: true, filter: copied });
  const moved = await runPrepare(dir);
  assert.equal(moved.code, 0, moved.err);
  assert.equal(moved.err, "", "nothing was made for a moved state folder");
  const first = digests(dir);
  assert.equal((await runPrepare(dir)).code, 0);
  assert.deepEqual(changed(first, digests(dir)), []);

  const loops = Object.keys(first).filter((k) => k.startsWith("audio/"));
  fs.rmSync(path.join(dir, loops[1]));
  fs.rmSync(path.join(dir, "tls/server.pem"));
  assert.equal((await runPrepare(dir)).code, 0);
  const second = digests(dir);
  assert.deepEqual(changed(first, second), ["tls/server.key", "tls/server.pem"], "the loop comes back the same");

  fs.rmSync(path.join(dir, "tls/ca.key"));
  assert.equal((await runPrepare(dir)).code, 0);
  assert.deepEqual(changed(second, digests(dir)), ["tls/ca.key", "tls/ca.pem", "tls/server.key", "tls/server.pem"]);
  const settings = JSON.parse((await runPrepare(dir)).out);
  assertKeySettingOf(settings.updatePubkey, path.join(dir, "minisign/zentrova-update.pub"));
});

test("concurrent prepares of one empty folder agree on one set of material", async () => {
  const dir = path.join(scratch, "race");
  const runs = await Promise.all([1, 2, 3].map(() => runPrepare(dir)));
  for (const r of runs) assert.equal(r.code, 0, r.err);
  assert.equal(new Set(runs.map((r) => r.out)).size, 1);
  const settings = JSON.parse(runs[0].out);
  const cert = new crypto.X509Certificate(fs.readFileSync(settings.pinnedCert));
  assert.ok(cert.verify(new crypto.X509Certificate(fs.readFileSync(settings.caCert)).publicKey));
});

test("the demo build settings: hosts on the fixed https ports, the key and the certificate of the state", () => {
  const bin = path.join(scratch, "build");
  const probe = path.join(scratch, "probe.cmake");
  fs.writeFileSync(probe, [
    `set(CMAKE_SOURCE_DIR "${ROOT}")`,
    `set(CMAKE_BINARY_DIR "${bin}")`,
    `include("${ROOT}/cmake/DemoSettings.cmake")`,
    'message("SETTINGS ${ZR_RADIO_HOST}|${ZR_MUSIC_HOST}|${ZR_WEB_HOST}|${ZR_UPDATE_PUBKEY}|${ZR_PINNED_CERT}")',
    "",
  ].join("\n"));
  const configure = () => {
    const run = spawnSync("cmake", ["-P", probe], { encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    return run.stderr.match(/^SETTINGS (.*)$/m)[1].split("|");
  };
  const [radio, music, web, pubkey, cert] = configure();
  const ports = require("../ports.json");
  assert.deepEqual([radio, music, web], ["radio", "music", "web"].map((h) => `127.0.0.1:${ports[h].https}`));
  assert.equal(pubkey.length, 152);
  assert.equal(cert, path.join(bin, "dev-radio/tls/server.pem"));
  const certBefore = fs.readFileSync(cert);
  assert.deepEqual(configure(), [radio, music, web, pubkey, cert], "a second configure gives the same");
  assert.deepEqual(fs.readFileSync(cert), certBefore);
});

test("the fixed ports lie below the range the system hands out at random", () => {
  const ports = require("../ports.json");
  const fixed = [ports.control, ...["radio", "music", "web"].flatMap((h) => [ports[h].https, ports[h].http])];
  const [lowest] = fs.readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/).map(Number);
  assert.deepEqual(fixed.filter((port) => port >= lowest), [], `ports from ${lowest} up are handed out at random`);
});

test("the key setting keeps all 16 digits of a key id that begins with zeros", () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dev-radio-key-"));
  try {
    // Algorithm "Ed", the key id 0x00CDAB8967452301 stored little-endian, 32 key bytes.
    const id = Buffer.from("0123456789abcd00", "hex");
    const record = Buffer.concat([Buffer.from("Ed"), id, Buffer.alloc(32, 7)]);
    const pub = path.join(dir, "short.pub");
    fs.writeFileSync(pub, `untrusted comment: minisign public key CDAB8967452301\n${record.toString("base64")}\n`);
    const setting = publicKeySetting(pub);
    assert.equal(setting.length, 152);
    const [comment, keyLine] = Buffer.from(setting, "base64").toString("utf8").split("\n");
    assert.equal(comment, "untrusted comment: minisign public key 00CDAB8967452301");
    assert.equal(keyLine, record.toString("base64"));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
