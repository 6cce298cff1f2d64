"use strict";
// Cleans up after a test process that ended without stopping its sessions (a crash, a
// timeout's SIGKILL). The toolkit starts one reaper per test process, in a process group of its
// own, and tells it on standard input:
//   add <marker> <folder>    a session started
//   drop <marker>            that session stopped by itself
// When standard input ends, which happens however the test process ends, the reaper kills every
// process whose environment carries a marker still listed, removes the folders, and exits.
const fs = require("node:fs");
const readline = require("node:readline");
const { markedProcesses, killAll } = require("./procs");

const sessions = new Map();
const input = readline.createInterface({ input: process.stdin });
input.on("line", (line) => {
  const [command, marker, ...folder] = line.split(" ");
  if (command === "add") sessions.set(marker, folder.join(" "));
  if (command === "drop") sessions.delete(marker);
});
input.on("close", () => {
  // Two rounds: a process may spawn another while the first round runs.
  for (let round = 0; round < 2; round++) {
    for (const marker of sessions.keys()) killAll(markedProcesses(marker));
  }
  setTimeout(() => {
    for (const [marker, folder] of sessions) {
      killAll(markedProcesses(marker));
      if (folder) fs.rmSync(folder, { recursive: true, force: true });
    }
    process.exit(0);
  }, 200);
});
