"use strict";
// The web host: legal pages, the fallback cover, and the update offer checked with minisign.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { startServer, assertKeySettingOf } = require("../testing");

let server;
let scratch;
before(async () => {
  server = await startServer();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "zr-web-test-"));
});
after(async () => {
  await server.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const settings = () => JSON.parse(fs.readFileSync(path.join(server.state, "build-settings.json"), "utf8"));

function semver(text) {
  const m = text.replace(/^v+/, "").match(/^(\d+)\.(\d+)\.(\d+)$/);
  assert.ok(m, `semantic version: ${text}`);
  return m.slice(1).map(Number);
}

const newer = (a, b) => {
  const [x, y] = [semver(a), semver(b)];
  const i = x.findIndex((v, k) => v !== y[k]);
  return i >= 0 && x[i] > y[i];
};

// Fetches the offer: the manifest, the download and the .minisig text the signature decodes to.
async function fetchOffer() {
  const answer = await server.get(`${server.urls.web}/downloads/desktop/latest.json`);
  if (answer.status !== 200) return { status: answer.status };
  const manifest = answer.json();
  const entry = manifest.platforms["windows-x86_64-nsis"];
  const installer = await server.get(entry.url);
  assert.equal(installer.status, 200);
  const file = path.join(scratch, path.basename(new URL(entry.url).pathname));
  fs.writeFileSync(file, installer.bytes);
  const minisig = Buffer.from(entry.signature, "base64").toString("utf8");
  fs.writeFileSync(`${file}.minisig`, minisig);
  return { status: 200, manifest, entry, installer: installer.bytes, file, minisig };
}

function minisignVerify(offer, pubFile) {
  const run = spawnSync("minisign", ["-V", "-q", "-p", pubFile, "-m", offer.file, "-x", `${offer.file}.minisig`]);
  return run.status === 0;
}

const keyFile = (name) => path.join(server.state, "minisign", `${name}.pub`);
const trustedComment = (minisig) => minisig.split("\n")[2].replace(/^trusted comment: /, "");
const signedVersion = (minisig) => trustedComment(minisig).split("\t").find((f) => f.startsWith("version:"))?.slice(8);

test("the legal pages and the fallback cover", async () => {
  for (const [route, title] of [["/datenschutz", "Datenschutz"], ["/impressum", "Impressum"], ["/support", "Support &amp; Kontakt"]]) {
    for (const origin of [server.urls.web, server.urls.webPlain]) {
      const answer = await server.get(`${origin}${route}`);
      assert.equal(answer.status, 200);
      assert.equal(answer.headers["content-type"], "text/html; charset=utf-8");
      assert.ok(answer.text.includes(`<h1>${title}</h1>`), `${origin}${route}`);
    }
  }
  const icon = await server.get(`${server.urls.web}/apple-icon.png`);
  assert.equal(icon.headers["content-type"], "image/png");
  const iconFile = path.join(scratch, "icon.png");
  fs.writeFileSync(iconFile, icon.bytes);
  const probe = spawnSync("ffprobe", ["-v", "error", "-show_streams", "-of", "json", iconFile]);
  assert.equal(probe.status, 0, String(probe.stderr));
  const stream = JSON.parse(probe.stdout).streams[0];
  assert.deepEqual([stream.codec_name, stream.width, stream.height], ["png", 180, 180]);
});

test("the build's update key is the 152-character form of the generated minisign key", () => {
  const key = settings().updatePubkey;
  assert.equal(key.length, 152);
  assertKeySettingOf(key, keyFile("zentrova-update"));
  const lines = Buffer.from(key, "base64").toString("utf8").split("\n");
  const record = Buffer.from(lines[1], "base64");
  assert.deepEqual([record.length, record.subarray(0, 2).toString()], [42, "Ed"]);
});

test("the manifest offers a newer version whose download minisign verifies", async () => {
  const offer = await fetchOffer();
  const { manifest, entry, minisig } = offer;
  assert.ok(newer(manifest.version, "2.11.261020"), manifest.version);
  assert.match(manifest.pub_date, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/);
  assert.ok(!Number.isNaN(Date.parse(manifest.pub_date)));
  assert.deepEqual(Object.keys(manifest.platforms), ["windows-x86_64-nsis", "windows-x86_64", "linux-x86_64"]);
  for (const e of Object.values(manifest.platforms)) {
    assert.deepEqual(e, entry, "one installer under every key");
  }
  assert.ok(entry.url.startsWith(`${server.urls.web}/downloads/desktop/`), entry.url);
  assert.equal(offer.installer.subarray(0, 2).toString(), "MZ");
  const served = await server.get(`${entry.url}.minisig`);
  assert.equal(served.text, minisig, "the signature field is the .minisig text in Base64");
  assert.ok(minisignVerify(offer, keyFile("zentrova-update")));
  assert.equal(signedVersion(minisig), manifest.version);
  const keyId = (line) => Buffer.from(line, "base64").subarray(2, 10).toString("hex");
  const pubLine = Buffer.from(settings().updatePubkey, "base64").toString("utf8").split("\n")[1];
  assert.equal(keyId(minisig.split("\n")[1]), keyId(pubLine));
});

test("published offers: each broken one fails where the updater must refuse it", async () => {
  const cases = [
    {
      variant: "windows-only",
      check: (o) => {
        assert.deepEqual(Object.keys(o.manifest.platforms), ["windows-x86_64-nsis", "windows-x86_64"]);
        assert.deepEqual(o.manifest.platforms["windows-x86_64"], o.entry);
        assert.ok(minisignVerify(o, keyFile("zentrova-update")));
      },
    },
    { variant: "tampered", check: (o) => assert.ok(!minisignVerify(o, keyFile("zentrova-update"))) },
    {
      variant: "wrong-key",
      check: (o) => {
        assert.ok(!minisignVerify(o, keyFile("zentrova-update")));
        assert.ok(minisignVerify(o, keyFile("other-update")), "a real signature, by the other key");
      },
    },
    {
      variant: "wrong-version",
      check: (o) => {
        assert.ok(minisignVerify(o, keyFile("zentrova-update")));
        assert.notEqual(signedVersion(o.minisig), o.manifest.version);
      },
    },
    {
      variant: "not-installer",
      check: (o) => {
        assert.ok(minisignVerify(o, keyFile("zentrova-update")));
        assert.notEqual(o.installer.subarray(0, 2).toString(), "MZ");
      },
    },
    { variant: "same-version", check: (o) => assert.equal(o.manifest.version, "2.11.261020") },
    { variant: "no-update", check: (o) => assert.equal(o.status, 204) },
    { variant: "missing", check: (o) => assert.equal(o.status, 404) },
    {
      variant: "good", version: "v2.13.0",
      check: (o) => {
        assert.equal(o.manifest.version, "v2.13.0");
        assert.equal(signedVersion(o.minisig), "2.13.0");
        assert.ok(minisignVerify(o, keyFile("zentrova-update")));
      },
    },
  ];
  for (const c of cases) {
    const published = await server.control("POST", "/update", { variant: c.variant, version: c.version });
    assert.equal(published.status, 200, JSON.stringify(published.body));
    c.check(await fetchOffer());
  }
  assert.equal((await server.control("POST", "/update", { variant: "bogus" })).status, 400);
  await server.control("POST", "/reset");
  assert.equal((await fetchOffer()).manifest.version, "2.12.0");
});
