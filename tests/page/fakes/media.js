"use strict";
// Fake media playback for one jsdom window, which has media elements but plays nothing.
// `installMedia(window)` replaces `play`, `pause` and `load` of every audio and video element
// and the read-only `paused`, `ended`, `readyState`, `currentTime` and `buffered`, and returns a
// controller:
// - `calls(el)`: the element's calls in order, each `{ op, src }` (src = its "src" attribute
//   at that moment, or null); `ops(el)`: only the names;
// - `refuse(name)`: the next `play()` of any element rejects with a DOMException of that name;
// - `fire(el, type)`: dispatches a media event ("playing", "ended", "error", ...); "playing"
//   clears `paused` and has data enough to play (readyState 4), "waiting" has no more than the
//   current frame (readyState 2), "pause" sets `paused`; "ended" sets `ended` and, as browsers
//   do at the end of playback, pauses a playing element with a "pause" event first;
// - `buffer(el, ranges)`: the buffered ranges as [start, end] pairs, or a function that throws;
// - `seek(el, seconds)`: sets `currentTime`.
// `play()` clears `paused` and dispatches "play"; from a paused element without data enough to
// play (readyState below 3, as after `load()`) it dispatches "waiting" a moment later (a
// microtask). `pause()` of a playing element sets `paused` and dispatches "pause" a moment
// later, as browsers queue both. `load()` empties the element as browsers do: no data
// (readyState 0), paused without a "pause" event, at time 0.

const HAVE_CURRENT_DATA = 2;
const HAVE_FUTURE_DATA = 3;
const HAVE_ENOUGH_DATA = 4;

function installMedia(window) {
  const state = new WeakMap();
  const refusals = [];
  const of = (el) => {
    if (!state.has(el)) {
      state.set(el, { paused: true, ended: false, readyState: 0, currentTime: 0, ranges: [], calls: [] });
    }
    return state.get(el);
  };
  const record = (el, op) => of(el).calls.push({ op, src: el.getAttribute("src") });
  const proto = window.HTMLMediaElement.prototype;
  const getter = (name, read) => Object.defineProperty(proto, name, {
    configurable: true,
    get() { return read(of(this)); },
  });

  getter("paused", (s) => s.paused);
  getter("ended", (s) => s.ended);
  getter("readyState", (s) => s.readyState);
  Object.defineProperty(proto, "currentTime", {
    configurable: true,
    get() { return of(this).currentTime; },
    set(value) { of(this).currentTime = Number(value); },
  });
  getter("buffered", (s) => {
    if (typeof s.ranges === "function") return s.ranges();
    const ranges = s.ranges.slice();
    const at = (i) => {
      if (i < 0 || i >= ranges.length) throw new window.DOMException("index", "IndexSizeError");
      return ranges[i];
    };
    return { length: ranges.length, start: (i) => at(i)[0], end: (i) => at(i)[1] };
  });

  proto.play = function play() {
    record(this, "play");
    const s = of(this);
    const waits = s.paused && s.readyState < HAVE_FUTURE_DATA;
    s.paused = false;
    s.ended = false;
    this.dispatchEvent(new window.Event("play"));
    if (waits) queueMicrotask(() => this.dispatchEvent(new window.Event("waiting")));
    const refusal = refusals.shift();
    if (refusal) return Promise.reject(new window.DOMException("play() refused", refusal));
    return Promise.resolve();
  };
  proto.pause = function pause() {
    record(this, "pause");
    const s = of(this);
    if (s.paused) return;
    s.paused = true;
    queueMicrotask(() => this.dispatchEvent(new window.Event("pause")));
  };
  proto.load = function load() {
    record(this, "load");
    const s = of(this);
    s.paused = true;
    s.readyState = 0;
    s.ended = false;
    s.currentTime = 0;
  };

  return {
    calls: (el) => of(el).calls.slice(),
    ops: (el) => of(el).calls.map((call) => call.op),
    refuse(name) {
      refusals.push(name);
    },
    fire(el, type) {
      const s = of(el);
      if (type === "ended") {
        s.ended = true;
        if (!s.paused) {
          s.paused = true;
          el.dispatchEvent(new window.Event("pause"));
        }
      }
      if (type === "playing") {
        s.paused = false;
        s.readyState = HAVE_ENOUGH_DATA;
      }
      if (type === "waiting") s.readyState = HAVE_CURRENT_DATA;
      if (type === "pause") s.paused = true;
      el.dispatchEvent(new window.Event(type));
    },
    buffer(el, ranges) {
      of(el).ranges = ranges;
    },
    seek(el, seconds) {
      of(el).currentTime = seconds;
    },
  };
}

module.exports = { installMedia };
