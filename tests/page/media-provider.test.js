"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, plain } = require("./harness");

const MUSIC = "https://127.0.0.1:8444/api/v1";
const song = (key) => `${MUSIC}/song/${encodeURIComponent(key)}`;
const isSongLookup = (request) => request.url.startsWith(`${MUSIC}/song/`);
const isPicture = (request) => request.responseType === "blob";

function musicPage() {
  const page = createPage();
  page.window.StatusMonitor.init();
  page.musicDot = () => [...page.document.getElementById("status-music").classList]
    .filter((c) => c !== "status-dot");
  return page;
}

test("MusicClient reads through the bridge: encoded key, JSON header, dot ok, log lines", async () => {
  const page = musicPage();
  page.http.on(song("Chet Porter|Aluko River"), { data: { data: [{ album_cover: "https://x/c.jpg" }] } });
  const client = page.eval("new MusicClient()");
  const record = await client.getEnrichedMetadata("Chet Porter|Aluko River");
  assert.deepEqual(plain(record), { album_cover: "https://x/c.jpg" });
  const [request] = page.http.requests;
  assert.equal(request.url, `${MUSIC}/song/Chet%20Porter%7CAluko%20River`);
  assert.equal(request.method, "GET");
  assert.deepEqual(request.headers, { "Content-Type": "application/json" });
  assert.deepEqual(page.musicDot(), ["status-ok"]);
  const lines = page.logs.filter((e) => e.level === "log").map((e) => e.args[0]);
  for (const line of ["[MusicClient] getEnrichedMetadata:", "[MusicClient] _fetch:", "[Music] Request:",
    "[MusicClient] Response:"]) {
    assert.ok(lines.includes(line), line);
  }
  assert.equal(page.web.requests.length, 0, "no fetch when the bridge answers");
});

test("MusicClient picks the record by the first rule that fits", async () => {
  const cases = [
    ["data list: its first element", { data: [{ song_id: "a" }, { song_id: "b" }] }, { song_id: "a" }],
    ["data object", { data: { artist: "X" }, artist: "ignored" }, { artist: "X" }],
    ["flat answer with album_cover", { album_cover: "https://x/c.jpg", band_info: "<p>b</p>" },
      { album_cover: "https://x/c.jpg", band_info: "<p>b</p>" }],
    ["flat answer with song_id", { song_id: "s1" }, { song_id: "s1" }],
    ["flat answer with artist_image", { data: [], artist_image: "https://x/a.jpg" },
      { data: [], artist_image: "https://x/a.jpg" }],
    ["empty data list, nothing flat", { data: [], success: true }, null],
    ["data null, nothing flat", { data: null, message: "not found" }, null],
    ["empty flat fields", { song_id: "", artist: "" }, null],
  ];
  for (const [name, answer, expected] of cases) {
    const page = musicPage();
    page.http.on(song("k"), { data: answer });
    const record = await page.eval("new MusicClient()").getEnrichedMetadata("k");
    assert.deepEqual(plain(record), expected, name);
    assert.equal(page.web.requests.length, 0, name);
  }
});

test("MusicClient falls back to the page's own fetch when the bridge fails", async () => {
  const cases = [
    ["bridge rejects", (page) => page.http.fail(song("k"), "offline")],
    ["bridge answers 404", (page) => page.http.on(song("k"), { status: 404, data: "nope" })],
    ["bridge answer unreadable", (page) => page.http.on(song("k"), { data: "<html>" })],
  ];
  for (const [name, breakIt] of cases) {
    const page = musicPage();
    breakIt(page);
    const dots = [];
    const setMusic = page.window.StatusMonitor.setMusic.bind(page.window.StatusMonitor);
    page.window.StatusMonitor.setMusic = (state) => { dots.push(state); setMusic(state); };
    page.web.on(song("k"), { data: { data: { album_cover: "https://x/f.jpg" } } });
    const record = await page.eval("new MusicClient()").getEnrichedMetadata("k");
    assert.deepEqual(plain(record), { album_cover: "https://x/f.jpg" }, name);
    assert.equal(page.logged("warn", "[MusicClient] Native Request Failed, using fallback:").length, 1, name);
    assert.deepEqual(page.web.requests.map((r) => r.url), [song("k")], name);
    assert.deepEqual(page.web.requests[0].headers, {}, `${name}: no extra headers`);
    assert.equal(dots.at(-2), "err", name);
    assert.deepEqual(page.musicDot(), ["status-ok"], name);
  }
});

test("MusicClient: both roads failing give null, dot err and the error line", async () => {
  const cases = [
    ["fetch answers 500", (page) => page.web.on(song("k"), { status: 500, body: "" })],
    ["fetch rejects", () => {}],
    ["fetch body not JSON", (page) => page.web.on(song("k"), { body: "<html>" })],
  ];
  for (const [name, setUp] of cases) {
    const page = musicPage();
    page.http.fail(song("k"));
    setUp(page);
    assert.equal(await page.eval("new MusicClient()").getEnrichedMetadata("k"), null, name);
    assert.deepEqual(page.musicDot(), ["status-err"], name);
    assert.equal(page.logged("error", "[MusicClient] Fetch Failed:").length, 1, name);
  }
  const page = musicPage();
  assert.equal(await page.eval("new MusicClient()").getEnrichedMetadata(""), null);
  assert.equal(page.http.requests.length + page.web.requests.length, 0, "an empty id asks nobody");
});

test("MusicClient.sendLike: POST or DELETE with the like record; refusals reject", async () => {
  const page = musicPage();
  page.http.on(`${MUSIC}/like`, { status: 201, data: { ok: true } });
  const client = page.eval("new MusicClient()");
  assert.deepEqual(plain(await client.sendLike("POST", "abc", 4, "dev-1")), { ok: true });
  await client.sendLike("DELETE", "abc", 4, "dev-1");
  assert.deepEqual(page.http.requests.map((r) => [r.method, r.url, r.headers, r.data]), [
    ["POST", `${MUSIC}/like`, { "Content-Type": "application/json" }, { song_id: "abc", station_id: 4, device_id: "dev-1" }],
    ["DELETE", `${MUSIC}/like`, { "Content-Type": "application/json" }, { song_id: "abc", station_id: 4, device_id: "dev-1" }],
  ]);
  page.http.on(`${MUSIC}/like`, { status: 400 });
  await assert.rejects(client.sendLike("POST", "abc", 4, "dev-1"), { message: "HTTP 400" });
  page.http.fail(`${MUSIC}/like`, "bridge down");
  await assert.rejects(client.sendLike("POST", "abc", 4, "dev-1"), (error) => error === "bridge down");
  assert.equal(page.web.requests.length, 0, "no fetch fallback for likes");
  assert.deepEqual(page.musicDot(), ["status-ok"], "likes leave the dot alone");
});

function providerPage() {
  const page = createPage();
  page.provider = page.eval("new MediaProvider()");
  return page;
}

test("getMedia: an empty key gives a fresh fallback record and caches nothing", async () => {
  const page = providerPage();
  const cases = [
    [["", "https://x/art.jpg"], "https://x/art.jpg"],
    [[null, undefined], "assets/icon.webp"],
    [[undefined, ""], "assets/icon.webp"],
  ];
  for (const [args, cover] of cases) {
    assert.deepEqual(plain(await page.provider.getMedia(...args)),
      { album_cover: cover, artist_images: [], artist_banners: [], album_images: [] });
  }
  assert.equal(page.provider.cache.size, 0);
  assert.equal(page.http.requests.length, 0);
});

test("getMedia: callers during one lookup share it; the second fallback cover plays no part", async () => {
  const page = providerPage();
  const gate = page.http.hold(song("id-1"));
  const first = page.provider.getMedia("id-1", "https://x/first.jpg");
  const second = page.provider.getMedia("id-1", "https://x/second.jpg");
  assert.equal(first, second, "the same promise");
  await page.settle();
  assert.equal(gate.count, 1);
  gate.release({ data: { data: [{ artist: "A" }] } });
  const [a, b] = await Promise.all([first, second]);
  assert.equal(a, b);
  assert.equal(a.album_cover, "https://x/first.jpg");
  assert.equal(page.provider.inflight.size, 0);
  assert.equal(await page.provider.getMedia("id-1", "https://x/third.jpg"), a, "then from the cache");
  assert.equal(page.http.requests.filter(isSongLookup).length, 1);
  assert.deepEqual(page.logs.filter((e) => e.args[0] === "[MediaProvider] Cached:").map((e) => e.args[1]), ["id-1"]);
});

test("getMedia: cover defaults of a record", async () => {
  const cases = [
    ["own cover", { album_cover: "https://m/own.jpg", artist_image: "https://m/artist.jpg" }, "https://x/fb.jpg", "https://m/own.jpg"],
    ["artist picture", { artist_image: "https://m/artist.jpg", album_cover: "" }, "https://x/fb.jpg", "https://m/artist.jpg"],
    ["caller's cover", { artist: "A" }, "https://x/fb.jpg", "https://x/fb.jpg"],
    ["default cover", { song_id: "s" }, undefined, "assets/icon.webp"],
  ];
  for (const [name, answer, fallbackCover, cover] of cases) {
    const page = providerPage();
    page.http.on(song("k"), { data: answer });
    const record = plain(await page.provider.getMedia("k", fallbackCover));
    assert.equal(record.album_cover, cover, name);
    for (const [field, value] of Object.entries(answer)) {
      if (field !== "album_cover") assert.deepEqual(record[field], value, `${name}: ${field} kept`);
    }
  }
});

test("getMedia: no data gives the fallback record, cached for the life of the page", async () => {
  const page = providerPage();
  page.http.on(song("k"), { data: { data: [] } });
  const record = await page.provider.getMedia("k", "https://x/fb.jpg");
  assert.deepEqual(plain(record), { album_cover: "https://x/fb.jpg", artist_images: [], artist_banners: [], album_images: [] });
  assert.deepEqual(page.logs.filter((e) => e.level === "warn" && e.args[0] === "[MediaProvider] No data for:").map((e) => e.args[1]), ["k"]);
  await page.provider.getMedia("k");
  // an unreachable music host looks the same: the fallback stays cached
  const offline = providerPage();
  offline.http.fail(song("k"));
  await offline.provider.getMedia("k");
  await offline.provider.getMedia("k");
  assert.equal(page.http.requests.filter(isSongLookup).length, 1);
  assert.equal(offline.http.requests.filter(isSongLookup).length, 1);
  assert.equal(offline.web.requests.length, 1);
});

test("getMedia: an exception in the lookup gives the fallback record and is not cached", async () => {
  const page = providerPage();
  let calls = 0;
  page.provider.musicClient.getEnrichedMetadata = async () => {
    calls += 1;
    throw new Error("broken");
  };
  const record = await page.provider.getMedia("k", "https://x/fb.jpg");
  assert.equal(record.album_cover, "https://x/fb.jpg");
  const line = page.logs.find((e) => e.level === "error" && e.args[0] === "[MediaProvider] Error for");
  assert.equal(line.args[1], "k");
  assert.equal(line.args[2].message, "broken");
  await page.provider.getMedia("k");
  assert.equal(calls, 2, "the next request asks again");
  assert.equal(page.provider.inflight.size, 0);
});

test("a new record's pictures are preloaded in order; a cached record warms its cover again", async () => {
  const page = providerPage();
  page.http.on(song("k"), { data: { data: {
    album_cover: "https://m/cover.jpg", artist_image: "https://m/artist.jpg",
    artist_images: ["https://m/a1.jpg", "", "https://m/a2.jpg"], artist_banners: ["https://m/b1.jpg"],
    album_images: ["https://m/al1.jpg"],
  } } });
  await page.provider.getMedia("k");
  await page.settle();
  const pictures = page.http.requests.filter(isPicture).map((r) => r.url);
  assert.deepEqual(pictures, ["https://m/cover.jpg", "https://m/artist.jpg", "https://m/a1.jpg",
    "https://m/a2.jpg", "https://m/b1.jpg", "https://m/al1.jpg"]);
  page.http.requests.length = 0;
  page.web.requests.length = 0;
  await page.provider.getMedia("k");
  await page.settle();
  assert.deepEqual(page.http.requests.map((r) => r.url), ["https://m/cover.jpg"], "only the cover, no lookup");
});

test("preloadQueue: the first songs, keyed by song_id, id or artist and title", async () => {
  const page = providerPage();
  page.http.on(isSongLookup, { data: { song_id: "any" } });
  const queue = [
    { song_id: "s1", id: "ignored", art: "https://x/1.jpg" },
    { id: "i2", album_cover: "https://x/2.jpg" },
    { artist: "Chet Porter", title: "Aluko River" },
    ...Array.from({ length: 6 }, (_, i) => ({ id: `more-${i}` })),
  ];
  const requestsAtCall = () => page.http.requests.filter(isSongLookup).length;
  page.provider.preloadQueue(queue);
  assert.deepEqual(page.logs.filter((e) => e.args[0] === "[MediaProvider] Preloading queue:").map((e) => e.args.slice(1)),
    [[7, "songs"]]);
  await page.settle();
  assert.deepEqual(page.http.requests.filter(isSongLookup).map((r) => decodeURIComponent(r.url.slice(song("").length))),
    ["s1", "i2", "Chet PorterAluko River", "more-0", "more-1", "more-2", "more-3"]);
  assert.equal(page.provider.cache.get("i2").album_cover, "https://x/2.jpg", "album_cover is the fallback cover");
  const before = requestsAtCall();
  page.provider.preloadQueue(queue, 2);
  page.provider.preloadQueue([]);
  page.provider.preloadQueue(undefined);
  await page.settle();
  assert.equal(requestsAtCall(), before, "cached songs cost no request");
});

test("the metadata cache keeps 300 records, drops the least recently used, never one in use", async () => {
  const page = createPage();
  page.eval("dataManager = new DataManager()");
  const dm = page.eval("dataManager");
  dm.stations = [{ id: 1, name: "S", nowPlaying: { id: "on-air", title: "T", artist: "A" },
    nextPlaying: { title: "Next", artist: "B" }, history: [] }];
  const provider = dm.mediaProvider;
  page.http.on(isSongLookup, { data: { song_id: "x" } });
  const lookups = () => page.http.requests.filter(isSongLookup).length;
  await provider.getMedia("on-air");
  await provider.getMedia("BNext"); // the next song, keyed by artist and title
  for (let i = 0; i < 300; i += 1) await provider.getMedia(`old-${i}`);
  assert.equal(provider.cache.size, 300);
  await provider.getMedia("old-299"); // touched: most recently used
  for (let i = 0; i < 10; i += 1) await provider.getMedia(`new-${i}`);
  assert.equal(provider.cache.size, 300);
  const before = lookups();
  await provider.getMedia("on-air");
  await provider.getMedia("BNext");
  await provider.getMedia("old-299");
  assert.equal(lookups(), before, "records in use and recently used stay cached");
  await provider.getMedia("old-0");
  assert.equal(lookups(), before + 1, "the least recently used was dropped");
});
