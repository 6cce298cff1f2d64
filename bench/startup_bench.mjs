// The program against a bare WebKitGTK window showing the same page: time from process start
// to the main page's DOMContentLoaded, resident memory of all processes (UI, WebKitWebProcess,
// WebKitNetworkProcess) a few seconds later and again after 10 s of playing the same stream,
// and the CPU time all of them take in 30 s while the window is hidden and the stream plays.
// Each start gets a fresh desktop session of the end-to-end toolkit (display, window manager,
// bus, notification area, sound server) and the stand-in servers; prints medians and ratios.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { createRequire } from "node:module";
import { parseArgs } from "node:util";

const require = createRequire(import.meta.url);
const { startSession, until, sleep, paths } = require("../tests/e2e/support");

const { values: options } = parseArgs({
  options: {
    program: { type: "string" },
    bare: { type: "string" },
    page: { type: "string" },
    port: { type: "string" },
    runs: { type: "string", default: "3" },
    settle: { type: "string", default: "4000" },
    playing: { type: "string", default: "10000" },
    hidden: { type: "string", default: "30000" },
  },
});

let onLoaded = null;
const server = http.createServer((request, response) => {
  request.resume();
  request.on("end", () => {
    if (request.url === "/dcl" && onLoaded) onLoaded(process.hrtime.bigint());
    response.writeHead(200, { "Access-Control-Allow-Origin": "*", Connection: "close" });
    response.end();
  });
});
await new Promise((resolve) => server.listen(Number(options.port), "127.0.0.1", resolve));

function children(pid) {
  const found = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`, { withFileTypes: true })) {
    const list = fs.readFileSync(`/proc/${pid}/task/${task.name}/children`, "utf8").trim();
    for (const child of list ? list.split(/\s+/) : []) found.push(Number(child), ...children(Number(child)));
  }
  return found;
}

const family = (pid) => [pid, ...children(pid)];

function residentKiB(pids) {
  return pids.reduce((sum, pid) => {
    const match = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
    return sum + (match ? Number(match[1]) : 0);
  }, 0);
}

// User plus system time of the processes, in clock ticks (fields 14 and 15 of /proc/PID/stat,
// counted after the command name, which may hold blanks).
function cpuTicks(pids) {
  return pids.reduce((sum, pid) => {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return sum + Number(fields[11]) + Number(fields[12]);
  }, 0);
}
const TICKS_PER_SECOND = 100;

// One start: { ms, idleKiB, playingKiB, hiddenCpu (share of one core), names, stream }.
// `play(session, app)` starts the stream once the page has loaded.
async function measure(label, command, args, play) {
  const session = await startSession({});
  try {
    const radio = await session.startDevRadio();
    await session.startWatcher();
    const loaded = new Promise((resolve) => {
      onLoaded = resolve;
    });
    const started = process.hrtime.bigint();
    const app = session.spawn(command, args, { name: label });
    const at = await Promise.race([loaded, sleep(60000).then(() => null)]);
    if (at === null) throw new Error(`${label} never reached DOMContentLoaded`);
    const ms = Number(at - started) / 1e6;
    await sleep(Number(options.settle));
    const idleKiB = residentKiB(family(app.pid));

    const since = radio.mark();
    await play(session, app);
    const [entry] = await until(`${label} to ask for a stream`, async () => {
      const found = radio.requests({ path: /^\/listen\//, since });
      return found.length ? found : null;
    }, { timeoutMs: 30000 });
    const stream = `${entry.scheme}://127.0.0.1:${radio.ports.radio[entry.scheme]}${entry.path}`;
    await session.audio.waitForPlayback(30000);
    await sleep(Number(options.playing));
    const playingKiB = residentKiB(family(app.pid));

    // Hidden as a user hides it: closed through the window manager.
    const [window] = await session.windows.search({ pid: app.pid, visible: true });
    await session.windows.close(window);
    await session.windows.waitFor(window, "hidden", (info) => !info.viewable);
    const pids = family(app.pid);
    const before = cpuTicks(pids);
    await sleep(Number(options.hidden));
    const hiddenCpu = (cpuTicks(pids) - before) / TICKS_PER_SECOND / (Number(options.hidden) / 1000);
    if (!(await session.audio.sinkInputs()).length) throw new Error(`${label} stopped playing while hidden`);
    const names = family(app.pid).map((pid) => fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim());
    return { ms, idleKiB, playingKiB, hiddenCpu, names, stream };
  } finally {
    await session.stop();
  }
}

// The program plays as after a press of the media key, once its page has its stations.
async function playProgram(session) {
  const player = session.mpris("zentrova");
  await until("the program to play", async () => {
    await player.play().catch(() => {});
    return (await player.status().catch(() => "")) === "Playing";
  }, { timeoutMs: 30000, intervalMs: 500 });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = { program: [], bare: [] };
const certificate = path.join(paths.devRadioState(), "tls", "server.pem");
for (let run = 0; run < Number(options.runs); run++) {
  const mine = await measure("program", options.program, [], playProgram);
  results.program.push(mine);
  const bare = await measure("bare", options.bare, [options.page, "--play", mine.stream, "--cert", certificate],
    async (session, app) => process.kill(app.pid, "SIGUSR1"));
  if (bare.stream !== mine.stream) throw new Error(`the bare window played ${bare.stream}, not ${mine.stream}`);
  results.bare.push(bare);
}
server.close();

const figures = (list) => ({
  ms: median(list.map((r) => r.ms)),
  idle: median(list.map((r) => r.idleKiB)) / 1024,
  playing: median(list.map((r) => r.playingKiB)) / 1024,
  cpu: median(list.map((r) => r.hiddenCpu)) * 100,
});
const mine = figures(results.program);
const bare = figures(results.bare);
console.log(`stream: ${results.program[0].stream}`);
for (const [name, f] of [["program", mine], ["bare", bare]]) {
  console.log(`${name.padEnd(8)} DOMContentLoaded ${f.ms.toFixed(0)} ms, resident ${f.idle.toFixed(1)} MiB, ` +
    `after 10 s playing ${f.playing.toFixed(1)} MiB, hidden and playing ${f.cpu.toFixed(1)} % of a core ` +
    `(${results[name][0].names.join(", ")}; median of ${results[name].length})`);
}
console.log(`ratio program/bare: start-up ${(mine.ms / bare.ms).toFixed(2)}, memory ${(mine.idle / bare.idle).toFixed(2)}, ` +
  `memory playing ${(mine.playing / bare.playing).toFixed(2)}, CPU hidden ${(mine.cpu / bare.cpu).toFixed(2)}`);
