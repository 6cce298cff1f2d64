"use strict";
// Answers shared by the three hosts, and the request wrapper that applies a host's faults
// and writes the request log. Every answer allows cross-origin reads: the page reads streams
// in anonymous cross-origin mode and falls back to its own fetch for pictures and songs.

const CORS = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Allow-Methods": "GET, POST, DELETE, OPTIONS",
  "Access-Control-Allow-Headers": "Content-Type",
};

function send(ctx, status, type, body, headers = {}) {
  const bytes = Buffer.from(body);
  ctx.res.writeHead(status, {
    ...CORS, "Content-Type": type, "Content-Length": bytes.length, "Cache-Control": "no-store", ...headers,
  });
  ctx.res.end(bytes);
  return true;
}

// A malformed answer is the JSON text cut in half: still 200 and application/json.
function sendJson(ctx, status, value) {
  let text = JSON.stringify(value);
  if (ctx.malformed) text = text.slice(0, Math.ceil(text.length / 2));
  return send(ctx, status, "application/json; charset=utf-8", text);
}

function sendPng(ctx, png) {
  return send(ctx, 200, "image/png", png, { "Cache-Control": "public, max-age=3600" });
}

// AzuraCast's error shape.
function errorBody(status, message) {
  return { code: status, type: "Exception", message, formatted_message: message, extra_data: [], success: false };
}

function notFound(ctx) {
  return sendJson(ctx, 404, errorBody(404, "Page not found."));
}

function readBody(req) {
  if (req.method === "GET" || req.method === "HEAD") return Promise.resolve("");
  return new Promise((resolve) => {
    const parts = [];
    req.on("data", (d) => parts.push(d));
    req.on("end", () => resolve(Buffer.concat(parts).toString("utf8")));
    req.on("error", () => resolve(Buffer.concat(parts).toString("utf8")));
  });
}

function parsedBody(text) {
  if (!text) return {};
  try {
    return { body: JSON.parse(text) };
  } catch {
    return { bodyText: text };
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// route(ctx) answers and returns true, or returns false for an unknown path.
function hostHandler({ name, faults, log, route }) {
  return async (req, res, scheme) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const text = await readBody(req);
    const entry = {
      host: name, scheme, method: req.method, path: url.pathname, query: url.search.slice(1),
      ...parsedBody(text),
      userAgent: req.headers["user-agent"], origin: req.headers.origin, range: req.headers.range,
    };
    const hit = faults.applies(url.pathname);
    const ctx = { req, res, url, text, malformed: hit && faults.mode === "malformed" };
    if (hit && faults.mode !== "up") entry.fault = faults.mode;
    if (hit && faults.delay) entry.delayed = faults.delay;
    // The entry is written before the answer leaves, so a client that has its answer finds it.
    const writeHead = res.writeHead;
    res.writeHead = (status, ...rest) => {
      log.add({ ...entry, status });
      return writeHead.call(res, status, ...rest);
    };
    if (hit && faults.delay) await sleep(faults.delay);
    try {
      if (req.method === "OPTIONS") {
        res.writeHead(204, { ...CORS, "Access-Control-Max-Age": "600" }).end();
      } else if (hit && faults.mode === "error") {
        sendJson(ctx, faults.status, errorBody(faults.status, "Internal Server Error"));
      } else if (!(await route(ctx))) {
        notFound(ctx);
      }
    } catch (e) {
      if (!res.headersSent) sendJson({ res }, 500, errorBody(500, String(e.message || e)));
      else res.destroy();
    }
  };
}

module.exports = { CORS, send, sendJson, sendPng, notFound, hostHandler };
