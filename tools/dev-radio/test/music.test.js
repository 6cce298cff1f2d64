"use strict";
// The music host: song records as the page reads them, their pictures, and the like calls.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { startServer } = require("../testing");
const { STATIONS, songText, songId } = require("../lib/catalog");

let server;
let api;
before(async () => {
  server = await startServer();
  api = `${server.urls.music}/api/v1`;
});
after(() => server.stop());

// The page's reading rule: which form an answer has and the record it yields.
function readRecord(status, body) {
  if (status >= 400) return { form: "missing", record: null };
  if (Array.isArray(body.data) && body.data.length) return { form: "array", record: body.data[0] };
  if (body.data !== undefined && body.data !== null && !Array.isArray(body.data)) return { form: "object", record: body.data };
  if (body.song_id || body.artist || body.artist_image || body.album_cover) return { form: "flat", record: body };
  return { form: "none", record: null };
}

const lookup = async (key) => {
  const answer = await server.get(`${api}/song/${encodeURIComponent(key)}`, { headers: { "Content-Type": "application/json" } });
  assert.match(answer.headers["content-type"], /^application\/json/);
  return readRecord(answer.status, answer.json());
};

const allSongs = STATIONS.flatMap((s) => s.songs);

test("song lookups come in every answer form, and unknown songs in both", async () => {
  const results = await Promise.all(allSongs.map((song) => lookup(songId(songText(song)))));
  assert.deepEqual(new Set(results.map((r) => r.form)), new Set(["array", "object", "flat", "none", "missing"]));
  results.forEach((r, i) => {
    if (!r.record) return;
    assert.equal(r.record.artist, allSongs[i].artist);
    assert.match(r.record.song_id, /^zm-[0-9a-f]{12}$/);
  });
  assert.equal((await lookup("0123456789abcdef0123456789abcdef")).form, "missing");
});

test("records carry pictures on the music host and a band text for the sanitiser", async () => {
  const records = (await Promise.all(allSongs.map((song) => lookup(songId(songText(song)))))).map((r) => r.record).filter(Boolean);
  assert.ok(records.some((r) => r.album_cover === "" && r.artist_image), "a record without its own cover");
  assert.ok(records.some((r) => r.artist_banners.length === 0), "a record without banners");
  const pictures = new Set();
  for (const r of records) {
    for (const list of ["artist_images", "artist_banners", "album_images"]) assert.ok(Array.isArray(r[list]), list);
    for (const url of [r.album_cover, r.artist_image, ...r.artist_images, ...r.artist_banners, ...r.album_images].filter(Boolean)) {
      assert.ok(url.startsWith(`${server.urls.music}/media/`), url);
      pictures.add(url);
    }
    for (const part of [/<h3>/, /<script>/, / onclick="/, /href="https:\/\//, /href="http:\/\//, /<strong>/]) {
      assert.match(r.band_info, part);
    }
  }
  for (const url of pictures) {
    const picture = await server.get(url);
    assert.equal(picture.status, 200, url);
    assert.equal(picture.headers["content-type"], "image/png");
    assert.equal(picture.headers["access-control-allow-origin"], "*");
    assert.equal(picture.bytes.subarray(1, 4).toString(), "PNG");
  }
});

test("songs without an id are found by artist and title, joined with nothing or with |", async () => {
  for (const key of ["Neon Parade|Kassettenherz", "Neon ParadeKassettenherz"]) {
    const { record } = await lookup(key);
    assert.equal(record?.title, "Kassettenherz", key);
  }
  assert.equal((await lookup("ZentrovaDemo Mode (Main)")).form, "missing");
  assert.equal((await lookup("Zentrova|Demo Mode (Main)")).form, "missing");
});

test("likes and their take-backs are answered 200 and logged with their bodies", async () => {
  const bodies = [
    ["POST", { song_id: songId("Neon Parade - Kassettenherz"), station_id: 4, device_id: "d-test-1" }],
    ["DELETE", { song_id: songId("Neon Parade - Kassettenherz"), station_id: 4, device_id: "d-test-1" }],
    ["POST", { song_id: songId("Clara Mond - Leise Jahre"), station_id: 5, device_id: "d-test-2" }],
  ];
  for (const [method, body] of bodies) {
    const answer = await server.get(`${api}/like`, {
      method, body: JSON.stringify(body), headers: { "Content-Type": "application/json" },
    });
    assert.equal(answer.status, 200);
    assert.equal(answer.json().liked, method === "POST");
  }
  const logged = server.logEntries().filter((e) => e.host === "music" && e.path === "/api/v1/like");
  assert.deepEqual(logged.map((e) => [e.method, e.body]), bodies);
  assert.ok(logged.every((e) => e.status === 200 && e.scheme === "https"));
  const preflight = await server.get(`${api}/like`, { method: "OPTIONS" });
  assert.equal(preflight.status, 204);
  assert.match(preflight.headers["access-control-allow-methods"], /DELETE/);
});
