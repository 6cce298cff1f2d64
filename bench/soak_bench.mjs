// A listener's long hour: the program and a bare WebKitGTK window showing the same page, side by
// side in two fresh desktop sessions, each playing the same station of the stand-in radio with
// its window closed (the program's to its tray, the bare one hidden likewise). Every minute the
// proportional memory (PSS) of each of their processes is read, summed by process: UI, network
// (WebKitNetworkProcess), web (WebKitWebProcess) and any other. At the end it prints the growth
// per hour from minute 12 on (--from-minute; the Theil-Sen slope through those minutes) for each
// process and in all, with the ratio of the program's to the bare window's. Each side starts
// playing as desktop_runs.mjs says; a stream opened again (a gap the listener hears), or a side
// whose sound streams are gone or all corked (paused) or whose page no longer says it plays,
// fails the run. Both share the first session's stand-in servers, for the program talks to their
// fixed ports; the bare window's session reaches them on loopback as well.
import fs from "node:fs";
import os from "node:os";
import { createRequire } from "node:module";
import { parseArgs } from "node:util";
import {
  SIDE_BY_SIDE_OPTIONS, SIDES, listenForLoaded, family, startPlaying, notPlaying, bareArguments, streamAskedFor, shownWindow,
  closeToTray,
} from "./desktop_runs.mjs";

const require = createRequire(import.meta.url);
const { startSession, sleep, commandName } = require("../tests/e2e/support");

const { values: options } = parseArgs({
  options: {
    ...SIDE_BY_SIDE_OPTIONS,
    minutes: { type: "string", default: "30" },
    // The engine drops its copy of the program's stream once, at minute 9 to 11 (bench/README.md).
    "from-minute": { type: "string", default: "12" },
  },
});
const fromMinute = Number(options["from-minute"]);
const minutes = Number(options.minutes);
if (!(Number.isInteger(fromMinute) && fromMinute >= 0)) throw new Error("--from-minute must be a whole number");
if (!(minutes >= fromMinute + 2)) throw new Error(`--minutes must be at least ${fromMinute + 2}, two past --from-minute`);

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

// Starts one side (SIDES.program or SIDES.bare) playing and hidden: { side, session, app,
// stream, since }, `since` the mark taken before it asked for its stream.
async function startHidden(side, session, radio, command, args, loaded) {
  const { label } = side;
  const app = session.spawn(command, args, { name: label });
  const at = await Promise.race([loaded, sleep(60000).then(() => null)]);
  if (at === null) throw new Error(`${side.name} never reached DOMContentLoaded`);
  await sleep(Number(options.settle));
  const window = await shownWindow(session, app.pid, label);
  const since = radio.mark();
  await startPlaying(side, session, app);
  const stream = await streamAskedFor(radio, since, label);
  await closeToTray(session, window);
  return { side, session, app, stream, since };
}

// Fails when a stream has been opened again since the two were started, or a side no longer
// plays.
async function checkListening(radio, since, opened, players, minute) {
  const streams = radio.requests({ path: /^\/listen\//, since });
  if (streams.length !== opened) throw new Error(`a stream was opened again: ${streams.at(-1).path}`);
  for (const { side, session, app } of players) {
    const problems = await notPlaying(side, session, app);
    if (problems.length) throw new Error(`${side.name} stopped playing by minute ${minute}: ${problems.join("; ")}`);
  }
}

// The Theil-Sen slope of the points, per hour: the median of the slopes between every two of
// them (bench/README.md says what a step does to it).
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
  const program = await startHidden(SIDES.program, programSession, radio, options.program, [],
    loadedSignal.next());
  bareSession = await startSession({});
  const bare = await startHidden(SIDES.bare, bareSession, radio, options.bare,
    bareArguments(options.page, program.stream), loadedSignal.next());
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
    await checkListening(radio, program.since, opened, [program, bare], minute);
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
  slopePerHour(samples[side].slice(fromMinute).map((s, i) => ({ x: fromMinute + i, y: s[role][key] / 1024 })));
const at = (side, minute, role) => (samples[side][minute][role].pss / 1024).toFixed(1);
console.log(`PSS growth while one station plays hidden, minute ${fromMinute} to ${minutes}, in MiB an hour ` +
  `(Theil-Sen slope; in brackets its anonymous part, then PSS at minute ${fromMinute} -> at the end in MiB)`);
console.log("process | program | bare | ratio program/bare");
const used = ROLES.filter((role) => samples.program.concat(samples.bare).some((s) => s[role].pss));
for (const role of [...used, "all"]) {
  const [mine, bare] = ["program", "bare"].map((side) => growth(side, role, "pss"));
  const figure = (side, value) => `${value.toFixed(1)} (${growth(side, role, "anon").toFixed(1)}; ` +
    `${at(side, fromMinute, role)} -> ${at(side, minutes, role)})`;
  const ratio = bare > 0 ? (mine / bare).toFixed(2) : "-";
  console.log(`${role} | ${figure("program", mine)} | ${figure("bare", bare)} | ${ratio}`);
}
