// A listener's long hour: the program and a bare WebKitGTK window showing the same page, side by
// side in two fresh desktop sessions, each playing the same station of the stand-in radio with
// its window closed (the program's to its tray, the bare one hidden likewise). Every minute the
// proportional memory (PSS) of each of their processes is read, summed by process: UI, network
// (WebKitNetworkProcess), web (WebKitWebProcess) and any other. At the end it prints the growth
// per hour from minute 3 on (the Theil-Sen slope through those minutes) for each process and in
// all, with the ratio of the program's to the bare window's. A stream opened
// again (a gap the listener hears) or a sound that stops fails the run. Both share the first
// session's stand-in servers, for the program talks to their fixed ports; the bare window's
// session reaches them on loopback as well.
import fs from "node:fs";
import os from "node:os";
import { createRequire } from "node:module";
import { parseArgs } from "node:util";
import {
  SIDE_BY_SIDE_OPTIONS, listenForLoaded, family, playProgram, bareArguments, streamAskedFor, shownWindow, closeToTray,
} from "./desktop_runs.mjs";

const require = createRequire(import.meta.url);
const { startSession, until, sleep, commandName } = require("../tests/e2e/support");

const { values: options } = parseArgs({
  options: {
    ...SIDE_BY_SIDE_OPTIONS,
    minutes: { type: "string", default: "30" },
  },
});
const FROM_MINUTE = 3;
const minutes = Number(options.minutes);
if (!(minutes >= FROM_MINUTE + 2)) throw new Error(`--minutes must be at least ${FROM_MINUTE + 2}`);

const ROLE_OF_COMMAND = { WebKitNetworkPr: "network", WebKitWebProces: "web" };
const ROLES = ["UI", "network", "web", "other"];

// Per role of the program whose process is `pid`: its PSS in KiB, in all too, and the part of
// it that is anonymous memory (what a process allocates, not the files it maps, whose share of
// the pages moves as other processes on the machine map the same libraries).
function pssByRole(pid) {
  const sample = Object.fromEntries([...ROLES, "all"].map((role) => [role, { pss: 0, anon: 0 }]));
  for (const member of family(pid)) {
    let role;
    let rollup;
    try {
      role = member === pid ? "UI" : ROLE_OF_COMMAND[commandName(member)] ?? "other";
      rollup = fs.readFileSync(`/proc/${member}/smaps_rollup`, "utf8");
    } catch {
      continue; // ended since the list was made
    }
    for (const [key, pattern] of [["pss", /^Pss:\s+(\d+) kB/m], ["anon", /^Pss_Anon:\s+(\d+) kB/m]]) {
      const kib = Number(pattern.exec(rollup)?.[1] ?? 0);
      sample[role][key] += kib;
      sample.all[key] += kib;
    }
  }
  return sample;
}

// Starts one side playing and hidden: { app, stream, since }, `since` the mark taken before it
// asked for its stream. `play(app, since)` starts the stream.
async function startHidden(label, session, radio, command, args, loaded, play) {
  const app = session.spawn(command, args, { name: label });
  const at = await Promise.race([loaded, sleep(60000).then(() => null)]);
  if (at === null) throw new Error(`${label} never reached DOMContentLoaded`);
  await sleep(Number(options.settle));
  const window = await shownWindow(session, app.pid, label);
  const since = radio.mark();
  await play(app, since);
  const stream = await streamAskedFor(radio, since, label);
  await session.audio.waitForPlayback(30000);
  await closeToTray(session, window);
  return { app, stream, since };
}

// The bare window's play press does nothing until its page has a station tuned: pressed again
// until its stream is asked for.
async function pressUntilStreamAskedFor(app, radio, since) {
  await until("the bare window to ask for its stream", () => {
    if (radio.requests({ path: /^\/listen\//, since }).length) return true;
    process.kill(app.pid, "SIGUSR1");
    return false;
  }, { timeoutMs: 90000, intervalMs: 8000 });
}

// Fails when a stream has been opened again since the two were started, or a side has gone
// silent.
async function checkListening(radio, since, opened, sessions) {
  const streams = radio.requests({ path: /^\/listen\//, since });
  if (streams.length !== opened) throw new Error(`a stream was opened again: ${streams.at(-1).path}`);
  for (const [label, session] of Object.entries(sessions)) {
    if (!(await session.audio.sinkInputs()).length) throw new Error(`${label} stopped playing`);
  }
}

// The Theil-Sen slope of the points, per hour: the median of the slopes between every two of
// them, which a few minutes of a share moved by other processes do not tip.
function slopePerHour(points) {
  const slopes = points.flatMap((a, i) => points.slice(i + 1).map((b) => (b.y - a.y) / (b.x - a.x)));
  return median(slopes) * 60;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const loadedSignal = await listenForLoaded(options.port);
const programSession = await startSession({});
let bareSession = null;
const samples = { program: [], bare: [] };
let names;
try {
  const radio = await programSession.startDevRadio();
  await programSession.startWatcher();
  const program = await startHidden("program", programSession, radio, options.program, [], loadedSignal.next(),
    () => playProgram(programSession));
  bareSession = await startSession({});
  const bare = await startHidden("bare", bareSession, radio, options.bare, bareArguments(options.page, program.stream),
    loadedSignal.next(), (app, since) => pressUntilStreamAskedFor(app, radio, since));
  if (bare.stream !== program.stream) throw new Error(`the bare window played ${bare.stream}, not ${program.stream}`);
  const opened = radio.requests({ path: /^\/listen\//, since: program.since }).length;
  names = { program: family(program.app.pid).map(commandName), bare: family(bare.app.pid).map(commandName) };
  console.log(`stream: ${program.stream}; load average at the start: ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  console.log(`program: ${names.program.join(", ")}\nbare: ${names.bare.join(", ")}`);
  const started = Date.now();
  for (let minute = 0; minute <= minutes; minute++) {
    await sleep(Math.max(0, started + minute * 60000 - Date.now()));
    samples.program.push(pssByRole(program.app.pid));
    samples.bare.push(pssByRole(bare.app.pid));
    await checkListening(radio, program.since, opened, { "the program": programSession, "the bare window": bareSession });
    const show = (s) => ["UI", "network", "web", "all"].map((r) => `${r} ${(s[r].pss / 1024).toFixed(1)}`).join(" ");
    console.log(`minute ${minute} | program ${show(samples.program.at(-1))} | bare ${show(samples.bare.at(-1))}`);
  }
} finally {
  await bareSession?.stop();
  await programSession.stop();
  loadedSignal.close();
}

console.log(`load average at the end: ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}`);
const growth = (side, role, key) =>
  slopePerHour(samples[side].slice(FROM_MINUTE).map((s, i) => ({ x: FROM_MINUTE + i, y: s[role][key] / 1024 })));
const at = (side, minute, role) => (samples[side][minute][role].pss / 1024).toFixed(1);
console.log(`PSS growth while one station plays hidden, minute ${FROM_MINUTE} to ${minutes}, in MiB an hour ` +
  `(Theil-Sen slope; in brackets its anonymous part, then PSS at minute ${FROM_MINUTE} -> at the end in MiB)`);
console.log("process | program | bare | ratio program/bare");
const used = ROLES.filter((role) => samples.program.concat(samples.bare).some((s) => s[role].pss));
for (const role of [...used, "all"]) {
  const [mine, bare] = ["program", "bare"].map((side) => growth(side, role, "pss"));
  const figure = (side, value) => `${value.toFixed(1)} (${growth(side, role, "anon").toFixed(1)}; ` +
    `${at(side, FROM_MINUTE, role)} -> ${at(side, minutes, role)})`;
  const ratio = bare > 0 ? (mine / bare).toFixed(2) : "-";
  console.log(`${role} | ${figure("program", mine)} | ${figure("bare", bare)} | ${ratio}`);
}
