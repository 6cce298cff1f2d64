"use strict";
// A fake clock for one jsdom window: `Date` (new Date(), Date.now), `performance.now`,
// setTimeout/setInterval and their clear functions, and requestAnimationFrame (frames every
// 16 ms). Time stands still until the test calls `tick(ms)`, which runs every due timer in
// time order and lets promises, fake-indexeddb and other real-time work settle after each.

const FRAME_MS = 16;

// Whether setImmediate work (fake-indexeddb) is still queued; true where Node cannot tell.
function immediatesQueued() {
  if (typeof process.getActiveResourcesInfo !== "function") return true;
  return process.getActiveResourcesInfo().includes("Immediate");
}

// Lets pending promise jobs and setImmediate work run to rest: round after round, until a
// round leaves no setImmediate work queued, `rounds` at the most. Resolves to the rounds run.
// Promise jobs run to their end within a round, so a page at rest costs one round.
async function settle(rounds = 40) {
  for (let i = 1; i <= rounds; i += 1) {
    await new Promise((resolve) => setImmediate(resolve));
    if (!immediatesQueued()) return i;
  }
  return rounds;
}

class FakeClock {
  constructor(startMs) {
    this.now = startMs;
    this.origin = startMs;
    this.timers = new Map();
    this.nextId = 1;
  }

  install(window) {
    const clock = this;
    const RealDate = window.Date;
    class FakeDate extends RealDate {
      constructor(...args) {
        if (args.length === 0) super(clock.now);
        else super(...args);
      }

      static now() {
        return clock.now;
      }
    }
    window.Date = FakeDate;
    Object.defineProperty(window.performance, "now", {
      configurable: true,
      value: () => clock.now - clock.origin,
    });
    window.setTimeout = (fn, ms, ...args) => this.add(fn, ms, args, false);
    window.setInterval = (fn, ms, ...args) => this.add(fn, ms, args, true);
    window.clearTimeout = (id) => this.timers.delete(id);
    window.clearInterval = (id) => this.timers.delete(id);
    window.requestAnimationFrame = (fn) => {
      const elapsed = this.now - this.origin;
      const wait = FRAME_MS - (elapsed % FRAME_MS);
      return this.add(() => fn(this.now - this.origin), wait, [], false);
    };
    window.cancelAnimationFrame = (id) => this.timers.delete(id);
  }

  add(fn, ms, args, repeat) {
    const delay = Math.max(0, Number(ms) || 0);
    const id = this.nextId;
    this.nextId += 1;
    this.timers.set(id, { id, fn, args, at: this.now + delay, every: repeat ? Math.max(1, delay) : 0 });
    return id;
  }

  // Timers still armed, soonest first, as { id, at (ms from now), every }.
  pending() {
    return [...this.timers.values()]
      .sort((a, b) => a.at - b.at || a.id - b.id)
      .map((timer) => ({ id: timer.id, in: timer.at - this.now, every: timer.every }));
  }

  next(limit) {
    let soonest = null;
    for (const timer of this.timers.values()) {
      if (timer.at > limit) continue;
      if (!soonest || timer.at < soonest.at || (timer.at === soonest.at && timer.id < soonest.id)) {
        soonest = timer;
      }
    }
    return soonest;
  }

  async tick(ms = 0) {
    const target = this.now + ms;
    await settle();
    for (let timer = this.next(target); timer; timer = this.next(target)) {
      this.now = timer.at;
      if (timer.every) timer.at += timer.every;
      else this.timers.delete(timer.id);
      timer.fn(...timer.args);
      await settle();
    }
    this.now = target;
    await settle();
  }
}

module.exports = { FakeClock, settle };
