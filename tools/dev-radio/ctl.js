#!/usr/bin/env node
"use strict";
// A command-line client of the stand-in's control endpoint.
//
//   node tools/dev-radio/ctl.js [--port <n>] wait [<seconds>]     until the stand-in answers
//   node tools/dev-radio/ctl.js [--port <n>] GET /state
//   node tools/dev-radio/ctl.js [--port <n>] POST /station '{"station":"zentrova_80s","advance":true}'
//
// The port defaults to the fixed control port of ports.json.
const http = require("node:http");
const { portPlan } = require("./lib/ports");

function call(port, method, path, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, method, path, agent: false }, (res) => {
      const parts = [];
      res.on("data", (d) => parts.push(d));
      res.on("end", () => resolve({ status: res.statusCode, text: Buffer.concat(parts).toString("utf8") }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

async function wait(port, seconds) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    try {
      if ((await call(port, "GET", "/state")).status === 200) return;
    } catch (e) {
      if (Date.now() > until) throw new Error(`no answer on control port ${port} within ${seconds} s (${e.code})`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function main(argv) {
  let port = portPlan().control;
  if (argv[0] === "--port") {
    port = Number(argv[1]);
    argv = argv.slice(2);
  }
  const [verb, path, body] = argv;
  if (verb === "wait") return wait(port, Number(path || 30));
  if (!["GET", "POST"].includes(verb) || !path) throw new Error("usage: ctl.js [--port <n>] wait [<s>] | GET <path> | POST <path> [<json>]");
  const answer = await call(port, verb, path, body);
  process.stdout.write(`${answer.text}\n`);
  if (answer.status !== 200) process.exitCode = 1;
}

main(process.argv.slice(2)).catch((e) => {
  process.stderr.write(`[dev-radio] ${e.message}\n`);
  process.exit(1);
});
