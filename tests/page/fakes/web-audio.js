"use strict";
// A fake Web Audio API for one jsdom window, which has none. `installWebAudio(window)` defines
// `window.AudioContext` and returns the record of what the page did with it:
// - `contexts`: every context made, each with `resumes` (calls of `resume`), `state`
//   ("suspended" at first, "running" after a resume) and a settable `currentTime`;
// - `sources`: every media element source node, with its `element`;
// - `filters`: every biquad filter, with `type`, `frequency.value`, `Q.value` and
//   `gain.targets` (each `setTargetAtTime` call as { value, start, timeConstant });
// - `connections`: every `connect` as [from, to] nodes.
// As in browsers, one element can feed only one source node: a second one throws an
// InvalidStateError. `failOn(method)` makes that context method throw from then on.

function installWebAudio(window) {
  const record = { contexts: [], sources: [], filters: [], connections: [], failing: new Set() };
  const fed = new WeakSet();
  const check = (method) => {
    if (record.failing.has(method)) throw new window.DOMException(`${method} failed`, "NotSupportedError");
  };

  class FakeParam {
    constructor(value) {
      this.value = value;
      this.targets = [];
    }

    setTargetAtTime(value, start, timeConstant) {
      this.targets.push({ value, start, timeConstant });
      return this;
    }
  }

  class FakeNode {
    constructor(context, kind) {
      this.context = context;
      this.kind = kind;
    }

    connect(destination) {
      check("connect");
      record.connections.push([this, destination]);
      return destination;
    }
  }

  class FakeAudioContext {
    constructor() {
      check("constructor");
      this.state = "suspended";
      this.currentTime = 0;
      this.resumes = 0;
      this.destination = new FakeNode(this, "destination");
      record.contexts.push(this);
    }

    resume() {
      this.resumes += 1;
      this.state = "running";
      return Promise.resolve();
    }

    createMediaElementSource(element) {
      check("createMediaElementSource");
      if (fed.has(element)) {
        throw new window.DOMException("element already has a source node", "InvalidStateError");
      }
      fed.add(element);
      const node = new FakeNode(this, "source");
      node.element = element;
      record.sources.push(node);
      return node;
    }

    createBiquadFilter() {
      check("createBiquadFilter");
      const node = new FakeNode(this, "biquad");
      node.type = "lowpass";
      node.frequency = new FakeParam(350);
      node.Q = new FakeParam(1);
      node.gain = new FakeParam(0);
      record.filters.push(node);
      return node;
    }
  }

  window.AudioContext = FakeAudioContext;
  record.failOn = (method) => record.failing.add(method);
  return record;
}

module.exports = { installWebAudio };
