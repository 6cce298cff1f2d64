"use strict";
// A fake outside network for page tests. Tests say what an address answers (`on`), make it
// fail (`fail`) or hold its answers until they release them (`hold`); every request is
// recorded in `requests`. The same routes serve CapacitorHttp (fakes/capacitor.js) and the
// page's own fetch (`createFetch`).

// A route's `match` is an address (equal, or equal up to a query), a RegExp or a predicate.
function matches(match, request) {
  if (typeof match === "function") return Boolean(match(request));
  if (match instanceof RegExp) return match.test(request.url);
  return request.url === match || request.url.startsWith(match + "?");
}

// Answers held back until the test releases or rejects them, in arrival order.
class Gate {
  constructor() {
    this.waiting = [];
  }

  get count() {
    return this.waiting.length;
  }

  wait(request) {
    return new Promise((resolve, reject) => this.waiting.push({ request, resolve, reject }));
  }

  // Answers every held request; `answer` may be a function of the request.
  release(answer) {
    for (const held of this.waiting.splice(0)) {
      held.resolve(typeof answer === "function" ? answer(held.request) : answer);
    }
  }

  reject(error = "connection reset") {
    for (const held of this.waiting.splice(0)) held.reject(error);
  }
}

class Routes {
  constructor() {
    this.routes = [];
    this.requests = [];
  }

  // `reply`: an answer record or a function of the request giving one (or a promise of one).
  // Later routes win over earlier ones.
  on(match, reply) {
    this.routes.push({ match, reply });
    return this;
  }

  fail(match, error = "connection refused") {
    return this.on(match, () => Promise.reject(error));
  }

  hold(match) {
    const gate = new Gate();
    this.on(match, (request) => gate.wait(request));
    return gate;
  }

  to(match) {
    return this.requests.filter((request) => matches(match, request));
  }

  answer(request) {
    this.requests.push(request);
    const route = this.routes.findLast((candidate) => matches(candidate.match, request));
    if (!route) return Promise.reject(`no route to ${request.url}`);
    return Promise.resolve().then(() =>
      typeof route.reply === "function" ? route.reply(request) : route.reply);
  }
}

function lowerCaseKeys(headers) {
  return Object.fromEntries(Object.entries(headers || {}).map(([k, v]) => [k.toLowerCase(), v]));
}

// The page's own fetch over `routes`: answers `{ status, data | body, headers }`, where `data`
// is sent as JSON and `body` as text or bytes. An unrouted address fails like a network error.
function createFetch(routes, BlobClass) {
  return async function fetch(input, init = {}) {
    const url = String(input);
    const request = { kind: "fetch", method: init.method || "GET", url, headers: init.headers || {} };
    let answer;
    try {
      answer = await routes.answer(request);
    } catch (error) {
      throw new TypeError("Failed to fetch: " + error);
    }
    const status = answer.status ?? 200;
    const headers = lowerCaseKeys(answer.headers);
    let body = answer.body ?? "";
    if (answer.data !== undefined) {
      body = JSON.stringify(answer.data);
      headers["content-type"] ??= "application/json";
    }
    const bytes = typeof body === "string" ? new TextEncoder().encode(body) : new Uint8Array(body);
    return {
      ok: status >= 200 && status <= 299,
      status,
      url,
      headers: { get: (name) => headers[name.toLowerCase()] ?? null },
      text: async () => new TextDecoder().decode(bytes),
      json: async () => JSON.parse(new TextDecoder().decode(bytes)),
      blob: async () => new BlobClass([bytes], { type: headers["content-type"] || "" }),
    };
  };
}

module.exports = { Routes, Gate, createFetch, lowerCaseKeys };
