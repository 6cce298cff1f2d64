"use strict";
// The request log: one JSON object per line in a file, and the same entries in memory for
// the control endpoint.
const fs = require("node:fs");

const KEEP = 20000;

class RequestLog {
  constructor(file) {
    this.file = file;
    this.entries = [];
    this.count = 0;
  }

  add(entry) {
    const line = { seq: this.count++, time: new Date().toISOString(), ...entry };
    this.entries.push(line);
    if (this.entries.length > KEEP) this.entries.splice(0, this.entries.length - KEEP);
    if (this.file) fs.appendFileSync(this.file, `${JSON.stringify(line)}\n`);
  }

  since(seq) {
    return this.entries.filter((e) => e.seq >= seq);
  }
}

module.exports = { RequestLog };
