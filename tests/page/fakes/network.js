"use strict";
// A fake outside network for page tests. Tests say what an address answers (`on`), make it
// fail (`fail`) or hold its answers until they release them (`hold`); every request is
// recorded in `requests`. The same routes serve CapacitorHttp (fakes/capacitor.js) and the
// page's own fetch (`createFetch`), whose answers may also send their body in parts
// (`HeldBody`).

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

// A response body that the test sends in parts (`send(bytes)`) and ends (`end()`); until then
// a read waits, as on a host that stalls in the middle of a body.
class HeldBody {
  constructor() {
    this.controller = null;
    this.parts = [];
    this.ended = false;
  }

  // Takes over the stream of the response that carries this body.
  attach(controller) {
    this.controller = controller;
    for (const part of this.parts.splice(0)) controller.enqueue(part);
    if (this.ended) controller.close();
  }

  send(bytes) {
    const part = new Uint8Array(bytes);
    if (this.controller) this.controller.enqueue(part);
    else this.parts.push(part);
  }

  end() {
    this.ended = true;
    if (this.controller) this.controller.close();
  }
}

// The body stream of one answer; an abort of the request errors it, as browsers do.
function bodyStream(body, signal) {
  return new ReadableStream({
    start(controller) {
      if (signal) signal.addEventListener("abort", () => controller.error(signal.reason));
      if (body instanceof HeldBody) {
        body.attach(controller);
        return;
      }
      const bytes = typeof body === "string" ? new TextEncoder().encode(body) : new Uint8Array(body);
      controller.enqueue(bytes);
      controller.close();
    },
  });
}

const NULL_BODY_STATUSES = [101, 103, 204, 205, 304];

async function readAll(stream) {
  const parts = [];
  if (!stream) return Buffer.alloc(0);
  for await (const part of stream) parts.push(part);
  return Buffer.concat(parts);
}

// Settles never, or rejects with the abort's reason once `signal` aborts.
function abortion(signal) {
  return new Promise((resolve, reject) => {
    if (!signal) return;
    if (signal.aborted) reject(signal.reason);
    signal.addEventListener("abort", () => reject(signal.reason));
  });
}

function lowerCaseKeys(headers) {
  return Object.fromEntries(Object.entries(headers || {}).map(([k, v]) => [k.toLowerCase(), v]));
}

// The page's own fetch over `routes`: answers `{ status, data | body, headers }`, where `data`
// is sent as JSON and `body` as text, bytes or a HeldBody, readable once, whole or as the
// stream `body`. An unrouted address fails like a network error; `init.signal` aborts the
// request and its body with the abort's reason.
function createFetch(routes, BlobClass) {
  return async function fetch(input, init = {}) {
    const url = String(input);
    const { signal } = init;
    const request = { kind: "fetch", method: init.method || "GET", url, headers: init.headers || {} };
    let answer;
    try {
      answer = await Promise.race([routes.answer(request), abortion(signal)]);
    } catch (error) {
      if (signal && signal.aborted) throw signal.reason;
      throw new TypeError("Failed to fetch: " + error);
    }
    const status = answer.status ?? 200;
    const headers = lowerCaseKeys(answer.headers);
    let body = answer.body ?? "";
    if (answer.data !== undefined) {
      body = JSON.stringify(answer.data);
      headers["content-type"] ??= "application/json";
    }
    // As in browsers, these answers have no body at all.
    const stream = NULL_BODY_STATUSES.includes(status) ? null : bodyStream(body, signal);
    const text = async () => new TextDecoder().decode(await readAll(stream));
    return {
      ok: status >= 200 && status <= 299,
      status,
      url,
      headers: { get: (name) => headers[name.toLowerCase()] ?? null },
      body: stream,
      text,
      json: async () => JSON.parse(await text()),
      blob: async () => new BlobClass([await readAll(stream)], { type: headers["content-type"] || "" }),
    };
  };
}

module.exports = { Routes, Gate, HeldBody, createFetch, lowerCaseKeys };
