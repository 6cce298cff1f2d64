"use strict";
// What each host answers. `app` gives the live state: `urls`, `stations`, `findStation`,
// `music` and `update`.
const { CORS, send, sendJson, sendPng } = require("./respond");
const { stationObject, nowPlayingEntry } = require("./azuracast");
const { picture } = require("./pictures");
const { page } = require("./pages");

const nowSec = () => Math.floor(Date.now() / 1000);
const isRead = (ctx) => ctx.req.method === "GET" || ctx.req.method === "HEAD";

function startStream(ctx, rs) {
  const { def } = rs;
  ctx.res.writeHead(200, {
    ...CORS,
    "Content-Type": "audio/mpeg",
    "Cache-Control": "no-cache, no-store",
    "icy-name": def.name,
    "icy-description": def.description,
    "icy-br": String(def.bitrate),
    "icy-pub": "1",
  });
  ctx.res.flushHeaders();
  if (ctx.req.method === "HEAD") ctx.res.end();
  else rs.stream.attach(ctx.res);
  return true;
}

function radioRoutes(app) {
  return (ctx) => {
    if (!isRead(ctx)) return false;
    const p = ctx.url.pathname;
    const { urls } = app;
    let m;
    if (p === "/api/stations") return sendJson(ctx, 200, app.stations.map((rs) => stationObject(rs, urls)));
    if (p === "/api/nowplaying") return sendJson(ctx, 200, app.stations.map((rs) => nowPlayingEntry(rs, urls, nowSec())));
    if ((m = p.match(/^\/api\/(station|nowplaying)\/([^/]+)$/))) {
      const rs = app.findStation(m[2]);
      if (!rs) return false;
      return sendJson(ctx, 200, m[1] === "station" ? stationObject(rs, urls) : nowPlayingEntry(rs, urls, nowSec()));
    }
    if ((m = p.match(/^\/api\/station\/([^/]+)\/art\/([0-9a-f]{32})\.png$/))) return sendPng(ctx, picture("cover", `${m[1]}-${m[2]}`));
    if (p === "/static/img/generic_song.png") return sendPng(ctx, picture("cover", "generic-song"));
    if ((m = p.match(/^\/listen\/([^/]+)\/[^/]+\.mp3$/))) {
      const rs = app.findStation(m[1]);
      return rs && !rs.offline ? startStream(ctx, rs) : false;
    }
    return false;
  };
}

function musicRoutes(app) {
  return (ctx) => {
    const p = ctx.url.pathname;
    const method = ctx.req.method;
    let m;
    if (p === "/api/v1/like" && (method === "POST" || method === "DELETE")) {
      return sendJson(ctx, 200, { success: true, liked: method === "POST" });
    }
    if (!isRead(ctx)) return false;
    if (p.startsWith("/api/v1/song/")) {
      let key;
      try {
        key = decodeURIComponent(p.slice("/api/v1/song/".length));
      } catch {
        key = "";
      }
      const answer = app.music.lookup(key);
      return sendJson(ctx, answer.status, answer.body);
    }
    if ((m = p.match(/^\/media\/(cover|artist|banner|album)\/([\w-]+)\.png$/))) return sendPng(ctx, picture(m[1], m[2]));
    return false;
  };
}

function webRoutes(app) {
  return (ctx) => {
    if (!isRead(ctx)) return false;
    const p = ctx.url.pathname;
    if (p === "/apple-icon.png") return sendPng(ctx, picture("icon", "zentrova"));
    const html = page(p);
    if (html) return send(ctx, 200, "text/html; charset=utf-8", html);
    if (p === "/downloads/desktop/latest.json") {
      const offer = app.update.current;
      if (offer.status === 200) return sendJson(ctx, 200, offer.manifest);
      if (offer.status === 204) {
        ctx.res.writeHead(204, CORS).end();
        return true;
      }
      return false;
    }
    const file = p.startsWith("/downloads/desktop/") && app.update.file(p.slice("/downloads/desktop/".length));
    return file ? send(ctx, 200, file.type, file.body) : false;
  };
}

module.exports = { radioRoutes, musicRoutes, webRoutes };
