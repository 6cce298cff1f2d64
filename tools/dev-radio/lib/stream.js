"use strict";
// A station's endless live MP3 stream: the loop's frames played out on a clock shared by all
// listeners, so everyone hears the same position. A new listener gets a short burst from just
// before the live edge (as Icecast does) and then the frames as they fall due.
const { SAMPLES_PER_FRAME } = require("./mp3");

const TICK_MS = 40;
const MAX_BACKLOG = 256 * 1024; // a listener that lags this much misses frames instead

class LiveStream {
  constructor(frames, { sampleRate, epochMs = Date.now(), burstMs = 1000 }) {
    this.frames = frames;
    this.frameMs = (SAMPLES_PER_FRAME * 1000) / sampleRate;
    this.epochMs = epochMs;
    this.burstFrames = Math.round(burstMs / this.frameMs);
    this.listeners = new Set();
    this.sent = 0;
    this.timer = null;
    this.stalled = false;
  }

  get listenerCount() {
    return this.listeners.size;
  }

  liveIndex(now = Date.now()) {
    return Math.floor((now - this.epochMs) / this.frameMs);
  }

  slice(from, to) {
    const parts = [];
    const n = this.frames.length;
    for (let i = from; i < to; i++) parts.push(this.frames[((i % n) + n) % n]);
    return Buffer.concat(parts);
  }

  // Sends every listener the frames that fell due since the last tick. While stalled the
  // frames are dropped, so a released stream goes on at the live edge.
  tick() {
    const live = this.liveIndex();
    if (live <= this.sent) return;
    const data = this.stalled ? null : this.slice(this.sent, live);
    this.sent = live;
    if (!data) return;
    for (const res of this.listeners) {
      if (res.writableLength < MAX_BACKLOG) res.write(data);
    }
  }

  attach(res) {
    if (this.timer) this.tick();
    else this.sent = this.liveIndex();
    if (!this.stalled) res.write(this.slice(this.sent - this.burstFrames, this.sent));
    this.listeners.add(res);
    res.on("close", () => this.detach(res));
    if (!this.timer) this.timer = setInterval(() => this.tick(), TICK_MS);
  }

  detach(res) {
    this.listeners.delete(res);
    if (this.listeners.size === 0 && this.timer) {
      clearInterval(this.timer);
      this.timer = null;
    }
  }

  close() {
    for (const res of this.listeners) res.destroy();
  }
}

module.exports = { LiveStream };
