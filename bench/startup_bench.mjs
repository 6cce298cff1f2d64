// Start-up benchmark: time from process start to the main page's DOMContentLoaded, and the
// resident memory of all the program's processes (UI, WebKitWebProcess, WebKitNetworkProcess)
// a few seconds later, for the program and for a bare WebKitGTK window showing the same page.
// Runs under a display and a session bus (see the bench_startup target); prints ratios.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

const { values: options } = parseArgs({
  options: {
    program: { type: "string" },
    bare: { type: "string" },
    page: { type: "string" },
    port: { type: "string" },
    runs: { type: "string", default: "5" },
    settle: { type: "string", default: "4000" },
  },
});
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let onLoaded = null;
const server = http.createServer((request, response) => {
  request.resume();
  request.on("end", () => {
    if (request.url === "/dcl" && onLoaded) {
      onLoaded(process.hrtime.bigint());
    }
    response.writeHead(200, { "Access-Control-Allow-Origin": "*", Connection: "close" });
    response.end();
  });
});
await new Promise((resolve) => server.listen(Number(options.port), "127.0.0.1", resolve));

function children(pid) {
  const found = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`, { withFileTypes: true })) {
    const list = fs.readFileSync(`/proc/${pid}/task/${task.name}/children`, "utf8").trim();
    for (const child of list ? list.split(/\s+/) : []) {
      found.push(Number(child), ...children(Number(child)));
    }
  }
  return found;
}

function residentKiB(pid) {
  const match = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
  return match ? Number(match[1]) : 0;
}

// One start with fresh data folders: milliseconds to DOMContentLoaded, KiB resident in all.
async function measure(command, args) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "zr-bench-"));
  const env = {
    ...process.env,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    NO_AT_BRIDGE: "1",
  };
  const loaded = new Promise((resolve) => {
    onLoaded = resolve;
  });
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { env, stdio: "ignore" });
  const at = await Promise.race([loaded, sleep(60000).then(() => null)]);
  if (at === null) {
    child.kill("SIGKILL");
    throw new Error(`${command} never reached DOMContentLoaded`);
  }
  await sleep(Number(options.settle));
  const pids = [child.pid, ...children(child.pid)];
  const names = pids.map((pid) => fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim());
  const kib = pids.reduce((sum, pid) => sum + residentKiB(pid), 0);
  child.kill("SIGTERM");
  await new Promise((resolve) => child.on("exit", resolve));
  fs.rmSync(home, { recursive: true, force: true });
  return { ms: Number(at - started) / 1e6, kib, names };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const results = { program: [], bare: [] };
for (let run = 0; run < Number(options.runs); run++) {
  results.program.push(await measure(options.program, []));
  results.bare.push(await measure(options.bare, [options.page]));
}
server.close();

for (const [name, list] of Object.entries(results)) {
  const ms = median(list.map((r) => r.ms));
  const mib = median(list.map((r) => r.kib)) / 1024;
  console.log(`${name.padEnd(8)} DOMContentLoaded ${ms.toFixed(0)} ms, resident ${mib.toFixed(1)} MiB ` +
    `(${list[0].names.join(", ")}; median of ${list.length})`);
}
const ratio = (key) => median(results.program.map((r) => r[key])) / median(results.bare.map((r) => r[key]));
console.log(`ratio program/bare: start-up ${ratio("ms").toFixed(2)}, memory ${ratio("kib").toFixed(2)}`);
