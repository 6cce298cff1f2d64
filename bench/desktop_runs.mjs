// What the benchmarks that run the program beside a bare WebKitGTK window share: the loopback
// server the bench page reports DOMContentLoaded to, the start of playback of either one and
// whether it still plays, the bare window's arguments, the stream either one asked for, a close
// of a window to the tray, and the memory of a process family read from /proc.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { until, paths, descendants } = require("../tests/e2e/support");

// The options both benchmarks take: the two programs, the bench page, the port of the loopback
// server below, and the wait after DOMContentLoaded.
export const SIDE_BY_SIDE_OPTIONS = {
  program: { type: "string" },
  bare: { type: "string" },
  page: { type: "string" },
  port: { type: "string" },
  settle: { type: "string", default: "4000" },
};

// The loopback server of the bench page's first script: `next()` is the time of the next
// DOMContentLoaded reported; `close()` ends the server.
export async function listenForLoaded(port) {
  let onLoaded = null;
  const server = http.createServer((request, response) => {
    request.resume();
    request.on("end", () => {
      if (request.url === "/dcl" && onLoaded) onLoaded(process.hrtime.bigint());
      response.writeHead(200, { "Access-Control-Allow-Origin": "*", Connection: "close" });
      response.end();
    });
  });
  await new Promise((resolve) => server.listen(Number(port), "127.0.0.1", resolve));
  return {
    next: () => new Promise((resolve) => {
      onLoaded = resolve;
    }),
    close: () => server.close(),
  };
}

export const family = (pid) => [pid, ...descendants(pid)];

// The sum over the processes of what `read` takes from the text of /proc/PID/`file`; a process
// that has ended since the list was made counts nothing.
export function sumOver(pids, file, read) {
  return pids.reduce((sum, pid) => {
    let text;
    try {
      text = fs.readFileSync(`/proc/${pid}/${file}`, "utf8");
    } catch {
      return sum;
    }
    return sum + read(text);
  }, 0);
}

const kilobytes = (pattern) => (text) => {
  const match = pattern.exec(text);
  return match ? Number(match[1]) : 0;
};
export const residentKiB = (pids) => sumOver(pids, "status", kilobytes(/VmRSS:\s+(\d+) kB/));
// Proportional memory: each shared page counted once, split among the processes that map it.
export const proportionalKiB = (pids) => sumOver(pids, "smaps_rollup", kilobytes(/^Pss:\s+(\d+) kB/m));

// The program plays as after a press of the media key, once its page has its stations: the key
// only starts (a press before the page has its channels does nothing), so it is pressed until
// the page says it plays.
async function playProgram(session) {
  const player = session.mpris("zentrova");
  await until("the program to play", async () => {
    await player.play().catch(() => {});
    return (await player.status().catch(() => "")) === "Playing";
  }, { timeoutMs: 30000, intervalMs: 500 });
}

// What the bare window's page says of its playback when asked (SIGUSR2): "playing", "stopped",
// or "none" while it has no station to play.
async function barePageState(app) {
  const after = app.mark();
  process.kill(app.pid, "SIGUSR2");
  return (await app.waitForLine(/^page: (.*)$/, 10000, { stream: "stdout", after }))[1];
}

// The bare window's play button toggles: it is pressed (SIGUSR1) once, when the page has a
// station to play, and the page must then say it plays.
async function playBare(app) {
  await until("the bare window's page to have a station", async () => (await barePageState(app)) !== "none",
    { timeoutMs: 60000, intervalMs: 1000 });
  process.kill(app.pid, "SIGUSR1");
  await until("the bare window's page to play after its press", async () => (await barePageState(app)) === "playing",
    { timeoutMs: 30000, intervalMs: 500 });
}

// The two sides: `label` names their processes, `name` them in messages, `play(session, app)`
// starts the page's station, `pageState(session, app)` is what the page says of its playback,
// "playing" while it plays (the program's page tells the system media controls).
export const SIDES = {
  program: {
    label: "program",
    name: "the program",
    play: (session) => playProgram(session),
    pageState: async (session) => (await session.mpris("zentrova").status().catch(() => "no player")).toLowerCase(),
  },
  bare: {
    label: "bare",
    name: "the bare window",
    play: (session, app) => playBare(app),
    pageState: (session, app) => barePageState(app),
  },
};

// Starts the side's station and waits until a stream that was not there before plays into its
// session's sound server.
export async function startPlaying(side, session, app) {
  const before = new Set((await session.audio.sinkInputs()).map((input) => input.index));
  await side.play(session, app);
  await until(`${side.name}'s sound to start`, async () =>
    (await session.audio.sinkInputs()).some((input) => !before.has(input.index) && !input.corked),
  { timeoutMs: 30000, intervalMs: 100 });
}

// What tells that a side which should play does not, none while it plays: no stream plays into
// its sound server (the page's jingle stays listed, corked, after it ends; a paused stream is
// corked), or its page does not say it plays.
export async function notPlaying(side, session, app) {
  const problems = [];
  const inputs = await session.audio.sinkInputs();
  if (!inputs.length) problems.push("it has no sound stream");
  else if (inputs.every((input) => input.corked)) problems.push(`none of its ${inputs.length} sound streams plays, all corked (paused)`);
  const state = await side.pageState(session, app);
  if (state !== "playing") problems.push(`its page says "${state}"`);
  return problems;
}

// The bare window's arguments: the page, the stream it plays at SIGUSR1 (none for a start
// alone), the stand-in's certificate and the bench's stand-in for the program's HTTP bridge.
export function bareArguments(page, stream) {
  const certificate = path.join(paths.devRadioState(), "tls", "server.pem");
  const bridge = path.join(paths.repoRoot, "bench", "bare-page", "bridge.js");
  return [page, ...(stream ? ["--play", stream] : []), "--cert", certificate, "--script", bridge];
}

// The address of the first stream asked for since the mark, as the page asked for it.
export async function streamAskedFor(radio, since, label) {
  const [entry] = await until(`${label} to ask for a stream`, async () => {
    const found = radio.requests({ path: /^\/listen\//, since });
    return found.length ? found : null;
  }, { timeoutMs: 30000 });
  return `${entry.scheme}://127.0.0.1:${radio.ports.radio[entry.scheme]}${entry.path}`;
}

// The window of the process, shown.
export async function shownWindow(session, pid, label) {
  const [window] = await session.windows.search({ pid, visible: true });
  if (window === undefined) throw new Error(`${label} shows no window`);
  return window;
}

// Hidden as a user hides it: closed through the window manager.
export async function closeToTray(session, window) {
  await session.windows.close(window);
  await session.windows.waitFor(window, "hidden", (info) => !info.viewable);
}
