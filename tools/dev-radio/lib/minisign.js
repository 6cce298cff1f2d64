"use strict";
// Update signing with the real minisign program: key pairs without a password, signatures
// in the form the update facility reads (the .minisig text, carried as Base64).
const fs = require("node:fs");
const path = require("node:path");
const { run } = require("./run");

function keyPaths(dir, name) {
  return { pub: path.join(dir, `${name}.pub`), sec: path.join(dir, `${name}.key`) };
}

// Makes the pair in a scratch folder and moves it in, so a half-made pair is never found.
function generateKeyPair(dir, name) {
  const scratch = fs.mkdtempSync(path.join(dir, `.${name}-`));
  try {
    const tmp = keyPaths(scratch, name);
    run("minisign", ["-G", "-W", "-p", tmp.pub, "-s", tmp.sec]);
    const final = keyPaths(dir, name);
    fs.renameSync(tmp.sec, final.sec);
    fs.renameSync(tmp.pub, final.pub);
    return final;
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

// The build setting's form of a public key: Base64 of the two-line .pub text. minisign writes
// the key id in the comment line without leading zeros; the comment is never verified, so it
// is rewritten with all 16 digits to give the setting its fixed 152-character length.
function publicKeySetting(pubFile) {
  const keyLine = fs.readFileSync(pubFile, "utf8").split("\n")[1];
  const keyId = Buffer.from(keyLine, "base64").subarray(2, 10).reverse().toString("hex");
  const text = `untrusted comment: minisign public key ${keyId.toUpperCase()}\n${keyLine}\n`;
  return Buffer.from(text, "utf8").toString("base64");
}

// Signs `file` into `file.minisig` and returns that text.
function sign(secFile, file, trustedComment) {
  const sigFile = `${file}.minisig`;
  fs.rmSync(sigFile, { force: true });
  run("minisign", ["-S", "-s", secFile, "-m", file, "-x", sigFile, "-t", trustedComment]);
  return fs.readFileSync(sigFile, "utf8");
}

module.exports = { keyPaths, generateKeyPair, publicKeySetting, sign };
