"use strict";
// What the control endpoint can do to a host. "refuse" closes its ports (connections are
// refused), "reset" resets every new connection, "error" answers with `status`, "malformed"
// cuts JSON answers in half; `delay` (ms) holds every answer back. "error", "malformed" and
// `delay` apply to the paths that begin with `match` (all when empty).

const MODES = ["up", "refuse", "reset", "error", "malformed"];

class HostFaults {
  constructor() {
    this.reset();
  }

  reset() {
    this.mode = "up";
    this.delay = 0;
    this.status = 500;
    this.match = "";
  }

  // Returns the error text for a bad change, else applies it.
  change({ mode, delay, status, match }) {
    if (mode === "down") mode = "refuse";
    if (mode !== undefined && !MODES.includes(mode)) return `mode must be one of ${MODES.join(", ")} or down`;
    if (delay !== undefined && !(Number.isFinite(delay) && delay >= 0)) return "delay must be a number of milliseconds";
    if (status !== undefined && !(Number.isInteger(status) && status >= 400 && status <= 599)) return "status must be 400 to 599";
    if (match !== undefined && typeof match !== "string") return "match must be a path prefix";
    if (mode !== undefined) this.mode = mode;
    if (delay !== undefined) this.delay = delay;
    if (status !== undefined) this.status = status;
    if (match !== undefined) this.match = match;
    return null;
  }

  applies(pathname) {
    return pathname.startsWith(this.match);
  }

  toJSON() {
    return { mode: this.mode, delay: this.delay, status: this.status, match: this.match };
  }
}

module.exports = { HostFaults };
