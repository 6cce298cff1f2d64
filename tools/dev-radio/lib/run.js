"use strict";
// Runs a helper program to completion; its failure becomes an error with its output.
const { spawnSync } = require("node:child_process");

function run(program, args, options = {}) {
  const result = spawnSync(program, args, { stdio: ["ignore", "pipe", "pipe"], ...options });
  if (result.error) throw new Error(`${program}: ${result.error.message}`);
  if (result.status !== 0) {
    throw new Error(`${program} ${args.join(" ")} failed (${result.status}): ${result.stderr}${result.stdout}`);
  }
  return result.stdout.toString();
}

module.exports = { run };
