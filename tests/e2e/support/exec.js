"use strict";
// One-shot commands and polling, shared by the desktop readers.
const { spawn } = require("node:child_process");
const { sleep } = require("../../../tools/dev-radio/testing");

// Runs a command to its end; resolves with its exit code, signal and output (stdout as a
// Buffer with `binary`). A command still running after `timeoutMs` is killed and rejected.
function run(cmd, args = [], { env, cwd, input, binary = false, timeoutMs = 30000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { env, cwd, stdio: [input === undefined ? "ignore" : "pipe", "pipe", "pipe"] });
    const out = [];
    const err = [];
    child.stdout.on("data", (d) => out.push(d));
    child.stderr.on("data", (d) => err.push(d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${cmd} ${args.join(" ")}: still running after ${timeoutMs} ms`));
    }, timeoutMs);
    child.on("error", (e) => {
      clearTimeout(timer);
      reject(new Error(`${cmd}: ${e.message}`));
    });
    child.on("close", (code, signal) => {
      clearTimeout(timer);
      const stdout = Buffer.concat(out);
      resolve({ code, signal, stdout: binary ? stdout : stdout.toString("utf8"), stderr: Buffer.concat(err).toString("utf8") });
    });
    if (input !== undefined) child.stdin.end(input);
  });
}

// Like run, but resolves with stdout and rejects when the command fails.
async function check(cmd, args = [], options = {}) {
  const result = await run(cmd, args, options);
  if (result.code !== 0) {
    throw new Error(`${cmd} ${args.join(" ")} exited with ${result.code ?? result.signal}: ${result.stderr.trim()}`);
  }
  return result.stdout;
}

// Polls `probe` until it returns something other than undefined, null or false, and resolves
// with that; a probe that throws counts as "not yet". Rejects after `timeoutMs`, naming `what`
// and the probe's last error.
async function until(what, probe, { timeoutMs = 10000, intervalMs = 50 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== null && value !== false) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
    }
    await sleep(intervalMs);
  }
}

module.exports = { run, check, until, sleep };
