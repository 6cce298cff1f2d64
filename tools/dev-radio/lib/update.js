"use strict";
// The update endpoint's offer: a small "installer" beginning with "MZ", signed with the real
// minisign program, and the manifest that announces it. Variants publish the broken offers
// the updater must refuse.
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { sign } = require("./minisign");

const DEFAULT_VERSION = "2.12.0";
const CURRENT_VERSION = "2.11.261020";

// good: a correct offer. windows-only: a correct offer under the Windows keys alone, as the
// release channel publishes it. tampered: the installer changed after signing. wrong-key:
// signed with a key the build does not trust. wrong-version: the signature names another
// version. not-installer: correctly signed, but not an installer. same-version: the current
// version. no-update: the endpoint answers 204. missing: the endpoint answers 404.
const VARIANTS = ["good", "windows-only", "tampered", "wrong-key", "wrong-version", "not-installer", "same-version", "no-update", "missing"];

// The keys of the Windows program, in the order it tries them; a Linux build asks for
// linux-x86_64, which only the demo offers publish.
const WINDOWS_KEYS = ["windows-x86_64-nsis", "windows-x86_64"];
const LINUX_KEY = "linux-x86_64";

function installerBytes(version, variant) {
  const head = variant === "not-installer" ? "#!/bin/sh\n" : "MZ";
  const text = `${head}ZENTROVA Radio ${version} demo installer\n`;
  const filler = [];
  for (let i = 0, h = Buffer.from(version); i < 64; i++) {
    h = crypto.createHash("sha256").update(h).digest();
    filler.push(h);
  }
  return Buffer.concat([Buffer.from(text, "latin1"), ...filler]);
}

function rfc3339(date) {
  return date.toISOString().replace(/\.\d{3}Z$/, "Z");
}

class UpdatePublisher {
  // keys: { trusted, other } secret key files; baseUrl: the web host's https origin.
  constructor({ workDir, keys, baseUrl }) {
    this.workDir = workDir;
    this.keys = keys;
    this.baseUrl = baseUrl;
    this.files = new Map();
    this.publish({});
  }

  publish({ variant = "good", version = DEFAULT_VERSION }) {
    if (!VARIANTS.includes(variant)) throw new Error(`unknown update variant "${variant}" (${VARIANTS.join(", ")})`);
    if (typeof version !== "string" || !/^v*\d+\.\d+\.\d+/.test(version)) throw new Error(`bad version "${version}"`);
    if (variant === "same-version") version = CURRENT_VERSION;
    const plain = version.replace(/^v+/, "");
    const name = `ZENTROVA-Radio_${plain}_x64-setup.exe`;
    const dir = fs.mkdtempSync(path.join(this.workDir, "update-"));
    const file = path.join(dir, name);
    const bytes = installerBytes(plain, variant);
    fs.writeFileSync(file, bytes);
    const signedVersion = variant === "wrong-version" ? "0.0.1" : plain;
    const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${name}\tversion:${signedVersion}`;
    const minisig = sign(variant === "wrong-key" ? this.keys.other : this.keys.trusted, file, comment);
    fs.rmSync(dir, { recursive: true, force: true });
    const served = Buffer.from(bytes);
    if (variant === "tampered") served[served.length - 1] ^= 0xff;
    const signature = Buffer.from(minisig, "utf8").toString("base64");
    const entry = { signature, url: `${this.baseUrl}/downloads/desktop/${name}` };
    this.files = new Map([
      [name, { type: "application/octet-stream", body: served }],
      [`${name}.minisig`, { type: "text/plain; charset=utf-8", body: Buffer.from(minisig) }],
      [`${name}.sig`, { type: "text/plain; charset=utf-8", body: Buffer.from(signature) }],
    ]);
    this.current = {
      variant,
      version,
      status: { "no-update": 204, missing: 404 }[variant] || 200,
      manifest: {
        version,
        notes: `ZENTROVA Radio ${plain}: Demo-Update des lokalen Testservers.`,
        pub_date: rfc3339(new Date()),
        platforms: Object.fromEntries(
          [...WINDOWS_KEYS, ...(variant === "windows-only" ? [] : [LINUX_KEY])].map((key) => [key, entry])),
      },
    };
    return this.current;
  }

  file(name) {
    return this.files.get(name) || null;
  }
}

module.exports = { UpdatePublisher, VARIANTS, DEFAULT_VERSION, WINDOWS_KEYS, LINUX_KEY };
