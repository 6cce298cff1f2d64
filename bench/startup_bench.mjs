// The program against a bare WebKitGTK window showing the same page: time from process start
// to the main page's DOMContentLoaded, resident memory of all processes (UI, WebKitWebProcess,
// WebKitNetworkProcess) a few seconds later, resident and proportional memory after 10 s of
// playing the same stream, and the CPU time all of them take in 30 s each while the window is
// visible at rest, visible and playing, and hidden and playing. The bare window's page reaches the
// stand-in servers through bench/bare-page/bridge.js, the page's own fetch in the shape of the
// program's HTTP bridge, so both pages show and cache the same stations, songs and pictures; each
// start waits until its page has asked for now playing. Each start gets a fresh desktop
// session of the end-to-end toolkit (display, window manager, bus, notification area, sound
// server) and the stand-in servers; prints medians, their ratios and the spread of the ratios
// of the single runs. The X server's CPU time in the same spans is printed beside, for it draws
// what the processes hand it. With --start-only each start ends at DOMContentLoaded and only
// that figure is printed: a quick look, whose many short runs (--runs 15) outweigh the spread a
// busy machine gives a single start.
import { createRequire } from "node:module";
import { parseArgs } from "node:util";
import {
  SIDE_BY_SIDE_OPTIONS, SIDES, listenForLoaded, family, sumOver, residentKiB, proportionalKiB, startPlaying, notPlaying,
  bareArguments, streamAskedFor, shownWindow, closeToTray,
} from "./desktop_runs.mjs";

const require = createRequire(import.meta.url);
const { startSession, sleep, commandName } = require("../tests/e2e/support");

const { values: options } = parseArgs({
  options: {
    ...SIDE_BY_SIDE_OPTIONS,
    runs: { type: "string", default: "3" },
    playing: { type: "string", default: "10000" },
    visible: { type: "string", default: "30000" },
    hidden: { type: "string", default: "30000" },
    "start-only": { type: "boolean", default: false },
  },
});

const loadedSignal = await listenForLoaded(options.port);

// User plus system time of the processes, in clock ticks (fields 14 and 15 of /proc/PID/stat,
// counted after the command name, which may hold blanks).
const cpuTicks = (pids) => sumOver(pids, "stat", (stat) => {
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return Number(fields[11]) + Number(fields[12]);
});
const TICKS_PER_SECOND = 100;

// Cores the processes and the X server take over the next `ms` milliseconds.
// A process that ends in between counts nothing.
async function cores(pids, xserver, ms) {
  const watched = [...pids, xserver];
  const before = watched.map((pid) => cpuTicks([pid]));
  await sleep(ms);
  const spent = watched.map((pid, i) => {
    const after = cpuTicks([pid]);
    return after === 0 ? 0 : after - before[i];
  });
  const span = (ms / 1000) * TICKS_PER_SECOND;
  return { app: spent.slice(0, -1).reduce((a, b) => a + b, 0) / span, x: spent.at(-1) / span };
}

// One start of a side (SIDES.program or SIDES.bare): { ms, idleKiB, playingKiB, playingPssKiB,
// restCpu, playingCpu, hiddenCpu, names, stream }; each CPU figure is { app, x } in cores.
async function measure(side, command, args) {
  const { label } = side;
  const session = await startSession({});
  try {
    const radio = await session.startDevRadio();
    await session.startWatcher();
    const loaded = loadedSignal.next();
    const started = process.hrtime.bigint();
    const app = session.spawn(command, args, { name: label });
    const at = await Promise.race([loaded, sleep(60000).then(() => null)]);
    if (at === null) throw new Error(`${label} never reached DOMContentLoaded`);
    const ms = Number(at - started) / 1e6;
    if (options["start-only"]) return { ms, names: family(app.pid).map(commandName), stream: null };
    // Both pages must have their stations and songs, which they ask for right after loading.
    await radio.waitForRequest({ path: /^\/api\/nowplaying/ }, 30000);
    await sleep(Number(options.settle));
    const idleKiB = residentKiB(family(app.pid));
    const xserver = session.xvfb.pid;
    const visibleMs = Number(options.visible);
    const window = await shownWindow(session, app.pid, label);
    const restCpu = await cores(family(app.pid), xserver, visibleMs);

    const since = radio.mark();
    await startPlaying(side, session, app);
    const stream = await streamAskedFor(radio, since, label);
    await sleep(Number(options.playing));
    const playingKiB = residentKiB(family(app.pid));
    const playingPssKiB = proportionalKiB(family(app.pid));
    if (!(await session.windows.isViewable(window))) throw new Error(`${label} hid its window`);
    const playingCpu = await cores(family(app.pid), xserver, visibleMs);

    await closeToTray(session, window);
    const hiddenCpu = await cores(family(app.pid), xserver, Number(options.hidden));
    const problems = await notPlaying(side, session, app);
    if (problems.length) throw new Error(`${side.name} stopped playing while hidden: ${problems.join("; ")}`);
    const names = family(app.pid).map(commandName);
    return { ms, idleKiB, playingKiB, playingPssKiB, restCpu, playingCpu, hiddenCpu, names, stream };
  } finally {
    await session.stop();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = { program: [], bare: [] };
for (let run = 0; run < Number(options.runs); run++) {
  const mine = await measure(SIDES.program, options.program, []);
  results.program.push(mine);
  const bare = await measure(SIDES.bare, options.bare, bareArguments(options.page, mine.stream));
  if (bare.stream !== mine.stream) throw new Error(`the bare window played ${bare.stream}, not ${mine.stream}`);
  results.bare.push(bare);
}
loadedSignal.close();

// Title, unit and the figure of one run.
const START_FIGURE = ["start to DOMContentLoaded", "ms", (r) => r.ms];
const FIGURES = [
  START_FIGURE,
  ["resident memory, loaded", "MiB", (r) => r.idleKiB / 1024],
  ["resident memory after 10 s of playback", "MiB", (r) => r.playingKiB / 1024],
  ["proportional memory (PSS) after 10 s of playback", "MiB", (r) => r.playingPssKiB / 1024],
  ["CPU visible at rest", "cores", (r) => r.restCpu.app],
  ["CPU visible and playing", "cores", (r) => r.playingCpu.app],
  ["CPU hidden and playing", "cores", (r) => r.hiddenCpu.app],
];
const X_FIGURES = [
  ["visible at rest", (r) => r.restCpu.x],
  ["visible and playing", (r) => r.playingCpu.x],
  ["hidden and playing", (r) => r.hiddenCpu.x],
];

const show = (value, unit) => (unit === "cores" ? value.toFixed(3) : value.toFixed(unit === "ms" ? 0 : 1));
if (!options["start-only"]) console.log(`stream: ${results.program[0].stream}`);
for (const name of ["program", "bare"]) {
  console.log(`${name}: ${results[name][0].names.join(", ")} (median of ${results[name].length})`);
}
console.log("figure | program | bare | ratio program/bare (median; single runs from .. to)");
for (const [title, unit, pick] of options["start-only"] ? [START_FIGURE] : FIGURES) {
  const mine = median(results.program.map(pick));
  const bare = median(results.bare.map(pick));
  const ratios = results.program.map((run, i) => pick(run) / pick(results.bare[i]));
  console.log(`${title} | ${show(mine, unit)} ${unit} | ${show(bare, unit)} ${unit} | ${(mine / bare).toFixed(2)} ` +
    `(${Math.min(...ratios).toFixed(2)} .. ${Math.max(...ratios).toFixed(2)})`);
}
for (const [title, pick] of options["start-only"] ? [] : X_FIGURES) {
  console.log(`X server, ${title} | ${show(median(results.program.map(pick)), "cores")} cores | ` +
    `${show(median(results.bare.map(pick)), "cores")} cores`);
}
