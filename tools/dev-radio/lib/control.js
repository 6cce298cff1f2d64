"use strict";
// The control endpoint (plain http, JSON): see README.md for the calls.
const http = require("node:http");

function reply(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(body) });
  res.end(body);
}

function readJson(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    req.on("data", (d) => parts.push(d));
    req.on("end", () => {
      const text = Buffer.concat(parts).toString("utf8");
      try {
        const value = text ? JSON.parse(text) : {};
        if (value === null || typeof value !== "object" || Array.isArray(value)) throw new Error("a JSON object is expected");
        resolve(value);
      } catch (e) {
        reject(e);
      }
    });
    req.on("error", reject);
  });
}

function controlServer(app) {
  const calls = {
    "GET /state": async () => app.state(),
    "GET /log": async (body, url) => {
      const since = Number(url.searchParams.get("since") || 0);
      return { entries: app.log.since(since), next: app.log.count };
    },
    "POST /host": async (body) => (await app.changeHost(body.host, body)) || app.state().hosts[body.host],
    "POST /station": async (body) => app.changeStation(body.station, body) || app.state().stations.find(
      (s) => s.shortcode === String(body.station) || String(s.id) === String(body.station)),
    "POST /update": async (body) => {
      try {
        const offer = app.update.publish(body);
        return { variant: offer.variant, version: offer.version, manifest: offer.manifest };
      } catch (e) {
        return e.message;
      }
    },
    "POST /reset": async () => (await app.reset()) || app.state(),
  };
  return http.createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const call = calls[`${req.method} ${url.pathname}`];
    if (!call) return reply(res, 404, { error: `no such call: ${req.method} ${url.pathname}` });
    try {
      const result = await call(req.method === "POST" ? await readJson(req) : {}, url);
      // A text is the error of a refused change.
      return typeof result === "string" ? reply(res, 400, { error: result }) : reply(res, 200, result);
    } catch (e) {
      return reply(res, 400, { error: e.message });
    }
  });
}

module.exports = { controlServer };
