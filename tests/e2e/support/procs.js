"use strict";
// Finds processes by a marker in their environment, so that everything started inside a
// session (daemons, the program, whatever they spawned) can be found and ended.
const fs = require("node:fs");

const MARKER = "ZR_E2E_SESSION";

function markedProcesses(marker) {
  const entry = Buffer.from(`${MARKER}=${marker}\0`);
  const pids = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    let environ;
    try {
      environ = fs.readFileSync(`/proc/${name}/environ`);
    } catch {
      continue;
    }
    if (hasEntry(environ, entry) && !isZombie(name)) pids.push(Number(name));
  }
  return pids;
}

// The entry must start a variable, not sit inside another one's value.
function hasEntry(environ, entry) {
  for (let at = environ.indexOf(entry); at >= 0; at = environ.indexOf(entry, at + 1)) {
    if (at === 0 || environ[at - 1] === 0) return true;
  }
  return false;
}

function isZombie(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

function isAlive(pid) {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  return !isZombie(pid);
}

// Every process below pid, children before their own children; none once pid has ended.
function descendants(pid) {
  let tasks;
  try {
    tasks = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];
  }
  const found = [];
  for (const task of tasks) {
    let list = "";
    try {
      list = fs.readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
    } catch {
      continue; // the thread has ended
    }
    for (const child of list ? list.split(/\s+/) : []) found.push(Number(child), ...descendants(Number(child)));
  }
  return found;
}

// The command name of a process, as the kernel keeps it: cut to 15 characters.
function commandName(pid) {
  return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
}

function killAll(pids, signal = "SIGKILL") {
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch {
      // gone already
    }
  }
}

module.exports = { MARKER, markedProcesses, isAlive, killAll, descendants, commandName };
