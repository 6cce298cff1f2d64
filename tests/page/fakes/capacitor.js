"use strict";
// A fake of `window.Capacitor` as the desktop shim provides it, for page tests:
// - `http`: the Routes (fakes/network.js) that answer CapacitorHttp.get and .request, as the
//   native request command does: `{ status, headers (lower-case names), data, url }` for every
//   status, a rejection with an error text when no answer could be had;
// - `prefs`: Preferences over a Map (`store`), with `fail(op, key)` making `get` or `set`
//   reject for one key or for all ("*"), and every call recorded in `calls`;
// - `media`: MediaSession recording every call in `calls`, with `dispatch(action)` calling
//   the handler that the page registered.
const { Routes, lowerCaseKeys } = require("./network");

// Answers cross the bridge as JSON: the page never shares objects with the test.
function overTheBridge(value) {
  return value === undefined ? null : JSON.parse(JSON.stringify(value));
}

class FakePreferences {
  constructor(entries = {}) {
    this.store = new Map(Object.entries(entries));
    this.calls = [];
    this.failing = { get: new Set(), set: new Set() };
    this.plugin = {
      get: async ({ key }) => {
        this.calls.push({ op: "get", key });
        if (this.fails("get", key)) throw `prefs_get failed for ${key}`;
        return { value: this.store.has(key) ? this.store.get(key) : null };
      },
      set: async ({ key, value }) => {
        this.calls.push({ op: "set", key, value });
        if (this.fails("set", key)) throw `prefs_set failed for ${key}`;
        this.store.set(key, String(value));
        return null;
      },
    };
  }

  fail(op, key = "*") {
    this.failing[op].add(key);
    return this;
  }

  heal() {
    this.failing.get.clear();
    this.failing.set.clear();
    return this;
  }

  fails(op, key) {
    return this.failing[op].has("*") || this.failing[op].has(key);
  }

  callsOf(op) {
    return this.calls.filter((call) => call.op === op);
  }
}

class FakeMediaSession {
  constructor() {
    this.calls = [];
    this.handlers = new Map();
    this.plugin = {
      setActionHandler: async (options, fn) => {
        this.calls.push({ method: "setActionHandler", args: [options] });
        this.handlers.set(options.action, fn);
      },
      setMetadata: async (metadata) => {
        this.calls.push({ method: "setMetadata", args: [overTheBridge(metadata)] });
      },
      setPlaybackState: async (state) => {
        this.calls.push({ method: "setPlaybackState", args: [overTheBridge(state)] });
      },
    };
  }

  dispatch(action) {
    const handler = this.handlers.get(action);
    if (handler) handler();
  }

  callsOf(method) {
    return this.calls.filter((call) => call.method === method).map((call) => call.args[0]);
  }
}

function createCapacitor({ prefs = {}, platform = "desktop" } = {}) {
  const http = new Routes();
  const preferences = new FakePreferences(prefs);
  const media = new FakeMediaSession();

  const send = async (options) => {
    const request = {
      kind: "bridge",
      method: options.method || "GET",
      url: options.url,
      headers: { ...(options.headers || {}) },
      data: overTheBridge(options.data),
      responseType: options.responseType,
    };
    const answer = await http.answer(request);
    return {
      status: answer.status ?? 200,
      headers: lowerCaseKeys(answer.headers),
      data: overTheBridge(answer.data),
      url: answer.url || request.url,
    };
  };

  const plugin = {
    isNativePlatform: () => true,
    getPlatform: () => platform,
    Plugins: {
      CapacitorHttp: {
        request: (options) => send(options),
        get: (options) => send({ ...options, method: "GET" }),
      },
      Preferences: preferences.plugin,
      MediaSession: media.plugin,
    },
  };
  return { plugin, http, prefs: preferences, media };
}

module.exports = { createCapacitor, FakePreferences, FakeMediaSession };
