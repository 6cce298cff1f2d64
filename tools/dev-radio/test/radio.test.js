"use strict";
// The radio host's AzuraCast answers, read the way the page reads them.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const path = require("node:path");
const { startServer, sleep } = require("../testing");

// AzuraCast's answer shapes, assembled from the examples of its OpenAPI document.
const fixture = (name) => require(path.join(__dirname, "fixtures", name));
const FM_FREQS = ["zentrova_radio", "zentrova_rock", "zentrova_brit", "zentrova_80s", "zentrova_samtklang", "zentrova_moxlo"];

// The page's reading rules.
function resolveUrl(station) {
  const url = station.listen_url || station.mounts?.[0]?.url || "";
  return url.replace(/^http:\/\//, "https://");
}

function songTimes(np, now) {
  const localStart = typeof np.elapsed === "number" ? now - np.elapsed : null;
  const playedAt = np.played_at && (localStart === null || Math.abs(np.played_at - localStart) < 30) ? np.played_at : localStart;
  return { playedAt, endsAt: playedAt && np.duration ? playedAt + np.duration : null };
}

function azuracastSongId(text) {
  return crypto.createHash("md5").update(text.replace(/[ \-"'\t\n\r]/g, "").toLowerCase()).digest("hex");
}

// Every key of the fixture object is in ours, recursively (arrays: each of ours against the
// fixture's first element). custom_fields is a list or a map, so its inside is not compared.
function missingKeys(model, value, where = "") {
  if (model === null || typeof model !== "object" || value === null || typeof value !== "object") return [];
  if (Array.isArray(model)) return model.length ? value.flatMap((v, i) => missingKeys(model[0], v, `${where}[${i}]`)) : [];
  return Object.keys(model).flatMap((key) => {
    if (!(key in value)) return [`${where}.${key}`];
    return key === "custom_fields" ? [] : missingKeys(model[key], value[key], `${where}.${key}`);
  });
}

let server;
let api;
before(async () => {
  server = await startServer();
  api = `${server.urls.radio}/api`;
});
after(() => server.stop());

const nowPlaying = async () => ({ list: await server.getJson(`${api}/nowplaying?t=${Date.now()}`), now: Date.now() / 1000 });
const entryOf = async (shortcode) => {
  const { list, now } = await nowPlaying();
  return { entry: list.find((e) => e.station.shortcode === shortcode), now };
};

test("the station list has five public stations, four on fixed dial spots, listed out of id order", async () => {
  const stations = await server.getJson(`${api}/stations?hydrate=1`);
  assert.equal(stations.length, 5);
  const ids = stations.map((s) => s.id);
  assert.ok(ids.every(Number.isInteger));
  assert.equal(new Set(ids).size, 5);
  assert.notDeepEqual(ids, [...ids].sort((a, b) => a - b));
  assert.equal(stations.filter((s) => FM_FREQS.includes(s.shortcode)).length, 4);
  for (const s of stations) {
    assert.match(s.shortcode, /^[a-z0-9_]+$/);
    assert.ok(s.name.startsWith("ZENTROVA "), s.name);
    assert.equal(s.is_public, true);
  }
});

test("every form of stream address resolves to a live https stream on the radio host", async () => {
  const stations = await server.getJson(`${api}/stations?hydrate=1`);
  const forms = {
    "https listen_url": (s) => s.listen_url?.startsWith("https://"),
    "plain http listen_url": (s) => s.listen_url?.startsWith("http://"),
    "listen_url null, mount url": (s) => s.listen_url === null && s.mounts.length > 0,
    "mounts empty": (s) => s.listen_url && s.mounts.length === 0,
  };
  for (const [form, matches] of Object.entries(forms)) {
    assert.ok(stations.some(matches), `no station with ${form}`);
  }
  for (const s of stations) {
    const url = resolveUrl(s);
    assert.ok(url.startsWith(`${server.urls.radio}/listen/${s.shortcode}/`), `${s.shortcode}: ${url}`);
    const stream = await server.collect(url, 300);
    assert.equal(stream.status, 200);
    assert.equal(stream.headers["content-type"], "audio/mpeg");
    assert.ok(stream.bytes.length > 1000 && stream.bytes[0] === 0xff && (stream.bytes[1] & 0xe0) === 0xe0, s.shortcode);
  }
});

test("answers keep every field of AzuraCast's own shapes", async () => {
  const stationModel = fixture("stations.json");
  const entryModel = fixture("nowplaying.json");
  const stations = await server.getJson(`${api}/stations?hydrate=1`);
  const { list } = await nowPlaying();
  assert.deepEqual(stations.flatMap((s) => missingKeys(stationModel[0], s, s.shortcode)), []);
  assert.deepEqual(list.flatMap((e) => missingKeys(entryModel[0], e, e.station.shortcode)), []);
  assert.deepEqual(list.map((e) => e.station), stations, "the same station objects in both answers");
});

test("now playing: AzuraCast song ids, whole-second times that agree with each other", async () => {
  const { list, now } = await nowPlaying();
  assert.equal(list.length, 5);
  for (const e of list) {
    const np = e.now_playing;
    const name = e.station.shortcode;
    for (const song of [np.song, e.playing_next?.song, ...e.song_history.map((h) => h.song)].filter(Boolean)) {
      assert.equal(song.text, `${song.artist} - ${song.title}`);
      assert.equal(song.id, azuracastSongId(song.text));
      assert.ok(song.title && song.artist && song.album !== undefined, name);
      assert.ok(song.art.startsWith(`${server.urls.radio}/`), song.art);
    }
    for (const key of ["sh_id", "played_at", "duration", "elapsed", "remaining"]) assert.ok(Number.isInteger(np[key]), `${name} ${key}`);
    assert.ok(np.duration >= 10 && np.duration <= 40, `${name} duration ${np.duration}`);
    assert.equal(np.elapsed + np.remaining, np.duration);
    if (np.elapsed > 0) assert.ok(Math.abs(np.played_at + np.elapsed - now) <= 2, `${name}: played_at + elapsed is now`);
    // In the playback delay after a change the new song is on air but not yet audible.
    else assert.ok(np.played_at >= now - 2 && np.played_at <= now + 6, `${name}: played_at ${np.played_at} at ${now}`);
    const times = songTimes(np, now);
    assert.equal(times.playedAt, np.played_at);
    assert.equal(times.endsAt, np.played_at + np.duration);
    let end = np.played_at;
    for (const h of e.song_history) {
      assert.ok(Number.isInteger(h.played_at) && Number.isInteger(h.duration));
      assert.equal(h.played_at + h.duration, end, `${name}: history is contiguous, newest first`);
      end = h.played_at;
    }
    if (e.playing_next) {
      assert.equal(e.playing_next.played_at, np.played_at + np.duration);
      assert.equal(typeof e.playing_next.duration, "number");
    }
  }
  assert.deepEqual(new Set(list.map((e) => e.song_history.length)), new Set([5, 10, 3, 15, 0]));
  assert.ok(list.some((e) => e.playing_next === null), "one station has an empty queue");
  assert.ok(list.some((e) => !Number.isInteger(e.playing_next?.duration)), "a fractional queue duration");
});

test("song art and the default album art are pictures on the radio host", async () => {
  const { list } = await nowPlaying();
  const arts = new Set(list.flatMap((e) => [e.now_playing.song.art, ...e.song_history.map((h) => h.song.art)]));
  assert.ok([...arts].some((a) => a.endsWith("/static/img/generic_song.png")), "default art in use");
  assert.ok([...arts].some((a) => a.includes("/art/")), "song art in use");
  for (const art of [...arts].slice(0, 6)) {
    const picture = await server.get(art);
    assert.equal(picture.status, 200);
    assert.equal(picture.headers["content-type"], "image/png");
    assert.equal(picture.bytes.subarray(1, 4).toString(), "PNG");
  }
});

test("a song ends on the clock: the next one's played_at is the old one's end", async () => {
  // Ends for listeners in 8 s, so on air (5 s earlier) in 2 to 3 s, by whole seconds.
  await server.control("POST", "/station", { station: "zentrova_samtklang", end_in: 8 });
  const { entry: before } = await entryOf("zentrova_samtklang");
  await sleep(3200);
  const { entry: later } = await entryOf("zentrova_samtklang");
  const old = before.now_playing;
  assert.notEqual(later.now_playing.song.id, old.song.id);
  assert.equal(later.now_playing.song.id, before.playing_next.song.id);
  assert.equal(later.now_playing.played_at, old.played_at + old.duration);
  assert.equal(later.now_playing.sh_id, old.sh_id + 1);
  assert.deepEqual([later.song_history[0].song.id, later.song_history[0].played_at], [old.song.id, old.played_at]);
  assert.equal(later.now_playing.elapsed, 0, "not audible yet");
});

test("advance puts the next song on air at once, audible now", async () => {
  // A fresh song first, so that the clock does not change it meanwhile.
  await server.control("POST", "/station", { station: "zentrova_80s", end_in: 40 });
  const { entry: before } = await entryOf("zentrova_80s");
  const answer = await server.control("POST", "/station", { station: "zentrova_80s", advance: true });
  assert.equal(answer.status, 200);
  const { entry: later, now } = await entryOf("zentrova_80s");
  assert.equal(later.now_playing.song.id, before.playing_next.song.id);
  assert.ok(Math.abs(later.now_playing.played_at - now) <= 1.5);
  assert.equal(later.song_history[0].song.id, before.now_playing.song.id);
});

test("an offline station reports AzuraCast's offline song and has no stream", async () => {
  await server.control("POST", "/station", { station: "zentrova_moxlo", offline: true });
  const { entry, now } = await entryOf("zentrova_moxlo");
  assert.equal(entry.is_online, false);
  assert.equal(entry.now_playing.song.id, "5a6a865199cf5df73b1417326d2ff24f");
  assert.equal(entry.now_playing.song.text, "Station Offline");
  assert.equal(entry.now_playing.played_at, 0);
  assert.ok(Math.abs(entry.now_playing.elapsed - now) <= 2, "elapsed is not capped without a duration");
  assert.equal((await server.get(resolveUrl(entry.station))).status, 404);
  await server.control("POST", "/station", { station: "zentrova_moxlo", offline: false });
  const { entry: back } = await entryOf("zentrova_moxlo");
  assert.equal(back.is_online, true);
});

test("single-station answers by id and by shortcode", async () => {
  const byId = await server.getJson(`${api}/station/4`);
  const byCode = await server.getJson(`${api}/nowplaying/zentrova_80s`);
  assert.equal(byId.shortcode, "zentrova_80s");
  assert.equal(byCode.station.id, 4);
  assert.equal((await server.get(`${api}/station/nope`)).status, 404);
  const control = await server.control("POST", "/station", { station: "nope", advance: true });
  assert.equal(control.status, 400);
});
