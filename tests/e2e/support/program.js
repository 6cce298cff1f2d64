"use strict";
// A started program: its own process group, its output kept line by line, waits for a line or
// for its end, and a stop that ends the whole group.
const { spawn } = require("node:child_process");
const { sleep } = require("./exec");

const TAIL_LINES = 30;

class Program {
  // `binaryStdout`: stdout is left to the caller (`program.child.stdout`), not split into lines.
  // `afterExit`: awaited by waitForExit() and stop() once the program has ended.
  constructor(cmd, args = [], { env, cwd, name, stdin = "ignore", extraFds = 0, binaryStdout = false, afterExit } = {}) {
    this.afterExit = afterExit;
    this.name = name || cmd;
    this.command = [cmd, ...args];
    this.lines = [];
    this.exit = null;
    this.finished = false; // ended, and its output read
    this.waiters = new Set();
    const stdio = [stdin, "pipe", "pipe", ...Array(extraFds).fill("pipe")];
    this.child = spawn(cmd, args, { env, cwd, stdio, detached: true });
    this.pid = this.child.pid;
    // A write to a program that has ended fails in its own time, not as an uncaught error.
    this.child.stdin?.on("error", () => {});
    if (!binaryStdout) this.capture(this.child.stdout, "stdout");
    this.capture(this.child.stderr, "stderr");
    this.exited = new Promise((resolve) => {
      this.child.once("exit", (code, signal) => {
        this.exit = { code, signal };
        resolve(this.exit);
        // Output written just before the end may still be in the pipes; a pipe that a
        // grandchild keeps open must not hold the waiters forever.
        const closed = new Promise((r) => this.child.once("close", r));
        Promise.race([closed, sleep(500)]).then(() => this.settleWaiters());
      });
      this.child.once("error", (e) => {
        this.exit = { code: null, signal: null, error: e.message };
        resolve(this.exit);
        this.settleWaiters();
      });
    });
  }

  capture(stream, which) {
    let partial = "";
    stream.setEncoding("utf8");
    stream.on("data", (chunk) => {
      const parts = (partial + chunk).split("\n");
      partial = parts.pop();
      for (const text of parts) this.addLine(which, text);
    });
    stream.on("end", () => {
      if (partial) this.addLine(which, partial);
      partial = "";
    });
  }

  addLine(stream, text) {
    const line = { stream, text: text.replace(/\r$/, ""), time: Date.now() };
    this.lines.push(line);
    for (const waiter of this.waiters) waiter.check(line, this.lines.length - 1);
  }

  get running() {
    return this.exit === null;
  }

  // Output so far, one stream or both interleaved in arrival order.
  output(stream) {
    return this.lines.filter((l) => !stream || l.stream === stream).map((l) => l.text).join("\n");
  }

  tail() {
    return this.marked(TAIL_LINES).split("\n").map((l) => `  ${l}`).join("\n");
  }

  // The last `count` lines (all by default) of both streams, stderr lines marked with "!".
  marked(count = this.lines.length) {
    return this.lines.slice(Math.max(0, this.lines.length - count)).map((l) => `${l.stream === "stderr" ? "!" : " "} ${l.text}`).join("\n");
  }

  // The index that `waitForLine(…, { after })` starts from, to wait for a line still to come.
  mark() {
    return this.lines.length;
  }

  // Resolves with the match of the first line (at or after index `after`, on `stream` or
  // either) that `pattern` matches; `match.line` is its index. Rejects on the deadline or
  // when the program ends without such a line.
  waitForLine(pattern, timeoutMs = 10000, { stream, after = 0 } = {}) {
    const regex = pattern instanceof RegExp ? pattern : new RegExp(pattern);
    const test = (line, index) => {
      if (index < after || (stream && line.stream !== stream)) return null;
      const m = regex.exec(line.text);
      if (m) m.line = index;
      return m;
    };
    for (let i = after; i < this.lines.length; i++) {
      const m = test(this.lines[i], i);
      if (m) return Promise.resolve(m);
    }
    return new Promise((resolve, reject) => {
      const waiter = {
        check: (line, index) => {
          const m = test(line, index);
          if (m) finish(() => resolve(m));
        },
        gone: () => finish(() => reject(this.failure(`ended (${this.describeExit()}) before a line matching ${regex}`))),
      };
      const timer = setTimeout(() => finish(() => reject(this.failure(`no line matching ${regex} within ${timeoutMs} ms`))), timeoutMs);
      const finish = (settle) => {
        clearTimeout(timer);
        this.waiters.delete(waiter);
        settle();
      };
      this.waiters.add(waiter);
      if (this.finished) waiter.gone();
    });
  }

  settleWaiters() {
    this.finished = true;
    for (const waiter of [...this.waiters]) waiter.gone();
  }

  describeExit() {
    if (!this.exit) return "running";
    if (this.exit.error) return this.exit.error;
    return this.exit.signal ? `signal ${this.exit.signal}` : `code ${this.exit.code}`;
  }

  failure(what) {
    return new Error(`${this.name}: ${what}\n${this.tail()}`);
  }

  // Resolves with { code, signal } when the program ends; rejects after `timeoutMs`.
  async waitForExit(timeoutMs = 10000) {
    let timer;
    const deadline = new Promise((_, reject) => {
      timer = setTimeout(() => reject(this.failure(`still running after ${timeoutMs} ms`)), timeoutMs);
    });
    let exit;
    try {
      exit = await Promise.race([this.exited, deadline]);
    } finally {
      clearTimeout(timer);
    }
    await this.settled();
    return exit;
  }

  async settled() {
    if (this.afterExit) await this.afterExit(this);
  }

  // Sends a signal to the whole process group.
  signal(signal = "SIGTERM") {
    try {
      process.kill(-this.pid, signal);
      return true;
    } catch {
      return false;
    }
  }

  // Ends the group: SIGTERM, then SIGKILL after `graceMs`. Resolves with the exit.
  async stop(graceMs = 3000) {
    if (this.pid === undefined) return this.exited;
    this.signal("SIGTERM");
    let timer;
    const late = new Promise((resolve) => {
      timer = setTimeout(resolve, graceMs, "late");
    });
    if ((await Promise.race([this.exited, late])) === "late") this.signal("SIGKILL");
    clearTimeout(timer);
    const exit = await this.exited;
    this.signal("SIGKILL");
    await this.settled();
    return exit;
  }
}

module.exports = { Program };
