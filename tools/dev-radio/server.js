#!/usr/bin/env node
"use strict";
// The local stand-in for the radio host, the music host and the web host, on 127.0.0.1.
//
//   node tools/dev-radio/server.js --state <dir> [--log <file>] [--random-ports | --port-offset <n>]
//                                  [--ports-file <file>] [--burst-ms <ms>]
//
// Prepares the state folder first (only missing parts are made). When all ports listen it
// prints one line "[dev-radio] ready {...}" with the ports and addresses, and writes the same
// JSON to --ports-file. SIGINT and SIGTERM stop it.
const fs = require("node:fs");
const path = require("node:path");
const { prepare } = require("./prepare");
const { DevRadio } = require("./lib/app");
const { portPlan } = require("./lib/ports");
const { parseArgs } = require("./lib/args");

async function main() {
  const options = parseArgs(process.argv.slice(2), {
    flags: ["random-ports"],
    values: ["state", "log", "port-offset", "ports-file", "burst-ms"],
  });
  if (!options.state) throw new Error("--state <dir> is required");
  const state = path.resolve(options.state);
  prepare(state);
  const logFile = path.resolve(options.log || path.join(state, "requests.jsonl"));
  fs.writeFileSync(logFile, "");
  const ports = portPlan({ random: Boolean(options["random-ports"]), offset: Number(options["port-offset"] || 0) });
  const app = new DevRadio({ state, ports, logFile, burstMs: Number(options["burst-ms"] ?? 1000) });
  await app.start();
  const ready = JSON.stringify({ ports: app.ports(), urls: app.urls, log: logFile, ca: app.paths.tls.caCert });
  if (options["ports-file"]) fs.writeFileSync(options["ports-file"], `${ready}\n`);
  process.stdout.write(`[dev-radio] ready ${ready}\n`);
  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    app.stop().then(() => process.exit(0));
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}

main().catch((e) => {
  process.stderr.write(`[dev-radio] ${e.message}\n`);
  process.exit(1);
});
