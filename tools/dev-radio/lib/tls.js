"use strict";
// A certificate authority of our own and a server certificate for 127.0.0.1 signed by it,
// made with openssl.
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { run } = require("./run");

const DAY_MS = 24 * 60 * 60 * 1000;

function tlsPaths(dir) {
  return {
    caKey: path.join(dir, "ca.key"),
    caCert: path.join(dir, "ca.pem"),
    key: path.join(dir, "server.key"),
    cert: path.join(dir, "server.pem"),
  };
}

function readCert(file) {
  try {
    return new crypto.X509Certificate(fs.readFileSync(file));
  } catch {
    return null;
  }
}

// A certificate is kept while it is readable, valid for at least another day and, for the
// server, still signed by the CA at hand.
function usable(cert, issuer) {
  if (!cert || Date.parse(cert.validTo) - Date.now() < DAY_MS) return false;
  return issuer ? cert.verify(issuer.publicKey) : true;
}

function makeCa(p, scratch) {
  const key = path.join(scratch, "ca.key");
  const cert = path.join(scratch, "ca.pem");
  run("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-keyout", key, "-out", cert, "-days", "3650", "-subj", "/CN=ZENTROVA dev-radio CA",
    "-addext", "basicConstraints=critical,CA:TRUE",
    "-addext", "keyUsage=critical,keyCertSign,cRLSign",
  ]);
  fs.renameSync(key, p.caKey);
  fs.renameSync(cert, p.caCert);
}

function makeServerCert(p, scratch) {
  const key = path.join(scratch, "server.key");
  const csr = path.join(scratch, "server.csr");
  const cert = path.join(scratch, "server.pem");
  const ext = path.join(scratch, "server.ext");
  fs.writeFileSync(ext, [
    "basicConstraints=critical,CA:FALSE",
    "keyUsage=critical,digitalSignature",
    "extendedKeyUsage=serverAuth",
    "subjectAltName=IP:127.0.0.1,DNS:localhost",
    "",
  ].join("\n"));
  run("openssl", [
    "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1",
  ]);
  run("openssl", [
    "x509", "-req", "-in", csr, "-CA", p.caCert, "-CAkey", p.caKey,
    "-set_serial", `0x${crypto.randomBytes(8).toString("hex")}`, "-days", "825",
    "-extfile", ext, "-out", cert,
  ]);
  fs.renameSync(key, p.key);
  fs.renameSync(cert, p.cert);
}

// Makes what is missing or stale; returns the names of the parts it made.
function ensureTls(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const p = tlsPaths(dir);
  const made = [];
  const scratch = fs.mkdtempSync(path.join(dir, ".tls-"));
  try {
    let ca = readCert(p.caCert);
    if (!usable(ca) || !fs.existsSync(p.caKey)) {
      makeCa(p, scratch);
      ca = readCert(p.caCert);
      made.push("ca");
    }
    if (!usable(readCert(p.cert), ca) || !fs.existsSync(p.key)) {
      makeServerCert(p, scratch);
      made.push("server certificate");
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  return made;
}

module.exports = { tlsPaths, ensureTls };
