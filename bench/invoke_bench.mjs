// How long the UI thread keeps other commands waiting while a large http_request answer is
// handed to the page: the program, built over the pages of bench/invoke-page, asks for "blob"
// answers of --bytes bytes from this script's loopback server, round after round, while its
// mini page calls prefs_get back to back. Prints, per round, the worst and the median prefs_get
// wait during the round and how long the round took; and the median wait outside the rounds.
import fs from "node:fs";
import http from "node:http";
import crypto from "node:crypto";
import { createRequire } from "node:module";
import { parseArgs } from "node:util";

const require = createRequire(import.meta.url);
const { startSession, until } = require("../tests/e2e/support");

const { values: options } = parseArgs({
  options: {
    program: { type: "string" },
    port: { type: "string" },
    "app-id": { type: "string" },
    bytes: { type: "string", default: String(64 * 1024 * 1024) },
    rounds: { type: "string", default: "3" },
  },
});

const chunk = crypto.randomBytes(1 << 20);
const reports = [];
const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://127.0.0.1");
  if (url.pathname === "/big") {
    request.resume();
    let left = Number(url.searchParams.get("bytes"));
    response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": left });
    const more = () => {
      while (left > 0) {
        const piece = chunk.subarray(0, Math.min(left, chunk.length));
        left -= piece.length;
        if (!response.write(piece)) return response.once("drain", more);
      }
      response.end();
    };
    more();
    return;
  }
  let body = "";
  request.on("data", (data) => {
    body += data;
  });
  request.on("end", () => {
    if (url.pathname === "/report") reports.push(JSON.parse(body));
    response.writeHead(200, { "Access-Control-Allow-Origin": "*", Connection: "close" });
    response.end();
  });
});
await new Promise((resolve) => server.listen(Number(options.port), "127.0.0.1", resolve));

const found = (kind) => reports.filter((r) => r.kind === kind);
const session = await startSession({ audio: false });
let rounds;
let samples;
try {
  session.writeConfig(`${options["app-id"]}/prefs.json`, {
    zr_bench_port: options.port,
    zr_bench_bytes: options.bytes,
    zr_bench_rounds: options.rounds,
  });
  const app = session.spawn(options.program, [], { name: "program" });
  await until("both pages to finish", () => {
    const failed = [...found("main-failed"), ...found("mini-failed")];
    if (failed.length) throw new Error(JSON.stringify(failed));
    return found("main-done").length > 0 && found("mini-done").length > 0 ? true : null;
  }, { timeoutMs: 600000, intervalMs: 200 });
  rounds = found("round").map((r) => r.detail);
  samples = found("samples").flatMap((r) => r.detail);
  const processes = fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name)).filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "WebKitWebProces" &&
        fs.readFileSync(`/proc/${pid}/environ`, "utf8").includes(session.id);
    } catch {
      return false;
    }
  });
  console.log(`web processes of the program: ${processes.length} (program pid ${app.pid})`);
} finally {
  await session.stop();
  server.close();
}

const median = (values) => (values.length ? [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] : NaN);
const waits = (list) => list.map(([start, end]) => end - start);
const inside = (round) => samples.filter(([start, end]) => start < round.end && end > round.start);
const mib = (Number(options.bytes) / (1 << 20)).toFixed(1);
rounds.forEach((round, index) => {
  const during = waits(inside(round));
  const outcome = round.ok ? `${round.length} Base64 characters` : `failed: ${round.error}`;
  console.log(`round ${index + 1}: ${mib} MiB blob in ${(round.end - round.start).toFixed(0)} ms (${outcome}); ` +
    `prefs_get during it: worst ${Math.max(...during).toFixed(1)} ms, median ${median(during).toFixed(2)} ms ` +
    `over ${during.length} calls`);
});
const outside = waits(samples.filter((sample) => !rounds.some((round) => inside(round).includes(sample))));
console.log(`prefs_get outside the rounds: median ${median(outside).toFixed(2)} ms, worst ` +
  `${Math.max(...outside).toFixed(1)} ms over ${outside.length} calls`);
console.log(`worst prefs_get wait while an answer was handed over: ` +
  `${Math.max(...rounds.flatMap((round) => waits(inside(round)))).toFixed(1)} ms`);
