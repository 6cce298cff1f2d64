"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { plain, START_MS } = require("./harness");
const { playbackPage, AM_FIXTURE, seeded } = require("./playback-page");

// The AM channels of the fixture, with a hub over them.
function amPage(options = {}) {
  const page = playbackPage(options);
  page.eval('hub = new ChannelHub(); hub.setBand("am", amBandChannels());');
  page.channel = (id) => page.eval("hub").get(id);
  page.stage = () => page.eval("VideoStage.el");
  page.src = () => page.stage().getAttribute("src");
  return page;
}

// The clip codes of an episode folder, by index.
const codes = (dir) => AM_FIXTURE[dir].map(([code]) => code);

// Plays a clip to its end and lets the 900 ms pass.
async function endClip(page) {
  page.fakeMedia.fire(page.stage(), "playing");
  page.fakeMedia.fire(page.stage(), "ended");
  await page.tick(900);
}

test("the AM band: episodes with clips, in table order, with artist label and about text", () => {
  const page = amPage();
  const channels = [...page.eval("hub.bands.am")];
  assert.deepEqual(channels.map((c) => [c.id, c.name, c.shortName, c.mhz, c.band, c.base, c.poster]), [
    ["am-a1", "Teil 1", "Teil 1", 630, "am", "am/a1", "am/a1/poster.jpg"],
    ["am-a2", "Nachtfunk", "Nachtfunk", 900, "am", "am/a2", "am/a2/poster.jpg"],
    ["am-a3", "Teil 3", "Teil 3", 1170, "am", "am/a3", "am/a3/poster.jpg"],
  ], "a4 has no clips");
  assert.equal(page.plain("AM_EPISODES").length, 4);
  assert.equal(page.eval("AM_BASE"), "am");
  assert.deepEqual(channels.map((c) => c.def.about), [
    "<p>Teil 1 rund um die Uhr: 3 Szenen in zufälliger Reihenfolge.</p>",
    "<p>Nachtfunk rund um die Uhr: 2 Szenen in zufälliger Reihenfolge.</p>",
    "<p>Teil 3 rund um die Uhr: 9 Szenen in zufälliger Reihenfolge.</p>",
  ]);
  assert.ok(channels.every((c) => c.def.artist === "ZENTROVA AM"));
  assert.deepEqual(channels.map((c) => [c.visual, c.can("like"), c.can("eq"), c.isPlaying]),
    Array(3).fill(["video", false, false, false]));
  assert.equal(amPage({ clips: {} }).eval("hub.bands.am.length"), 0, "no clip table, no AM band");
});

test("a clip as a song: id, quote, artist, still and video", async () => {
  const page = amPage();
  const channel = page.channel("am-a1");
  assert.equal(channel.nowPlaying, null, "before the first play");
  assert.deepEqual(plain(await channel.media()), { album_cover: "am/a1/poster.jpg" });
  assert.deepEqual(plain(channel.clip(0)), { id: "am-a1/4bcfc339", title: "Das war knapp.", artist: "ZENTROVA AM",
    art: "am/a1/4bcfc339.jpg", src: "am/a1/4bcfc339.mp4" });
  assert.equal(page.eval("VideoChannel.quote('ohne Zeichen')"), "ohne Zeichen");
  assert.equal(channel.nextPlaying.id, `am-a1/${codes("a1")[channel.upcoming[0]]}`);
  channel.play();
  assert.equal(channel.nowPlaying.src, page.src());
  assert.deepEqual(plain(await channel.media()), { album_cover: channel.nowPlaying.art });
  assert.equal(channel.songKey(), channel.nowPlaying.id);
});

test("the first clip cycle is a uniformly random order (seeded)", () => {
  const page = amPage();
  page.window.Math.random = seeded(20260115);
  const VideoChannel = page.eval("VideoChannel");
  const def = { id: "x", name: "X", khz: 630, dir: "a1", artist: "A", clips: AM_FIXTURE.a1 };
  const counts = new Map();
  const runs = 6000;
  for (let i = 0; i < runs; i += 1) {
    const order = new VideoChannel(def, "am").upcoming.join("");
    counts.set(order, (counts.get(order) || 0) + 1);
  }
  assert.deepEqual([...counts.keys()].sort(), ["012", "021", "102", "120", "201", "210"]);
  const expected = runs / 6;
  const chiSquare = [...counts.values()].reduce((sum, n) => sum + (n - expected) ** 2 / expected, 0);
  // 5 degrees of freedom: 20.5 is exceeded by chance once in a thousand
  assert.ok(chiSquare < 20.5, `chi-square ${chiSquare.toFixed(2)}`);
});

test("every cycle plays each clip once and no clip follows itself, also across cycles", async () => {
  const page = amPage();
  page.window.Math.random = seeded(7);
  const VideoChannel = page.eval("VideoChannel");
  for (const dir of ["a1", "a2", "a3"]) {
    const n = AM_FIXTURE[dir].length;
    const channel = new VideoChannel({ id: dir, name: dir, khz: 630, dir, artist: "A", clips: AM_FIXTURE[dir] }, "am");
    channel.play();
    const order = [channel.now];
    for (let i = 1; i < n * 300; i += 1) {
      channel.advance();
      order.push(channel.now);
      assert.ok(channel.upcoming.length >= 1);
    }
    for (let i = 1; i < order.length; i += 1) assert.notEqual(order[i], order[i - 1], `${dir} at ${i}`);
    for (let start = 0; start < order.length; start += n) {
      assert.equal(new Set(order.slice(start, start + n)).size, n, `${dir}: cycle at ${start}`);
    }
    const seen = new Map();
    for (const i of order) seen.set(i, (seen.get(i) || 0) + 1);
    assert.deepEqual([...seen.values()], Array(n).fill(300));
    if (n === 2) assert.ok(order.every((clip, i) => clip === order[i % 2]), "two clips alternate strictly");
    channel.stop();
  }
  const single = new VideoChannel({ id: "s", name: "S", khz: 630, dir: "a4", artist: "A", clips: [["0000aaaa", "„x“"]] }, "am");
  single.play();
  single.advance();
  single.advance();
  assert.deepEqual([single.now, ...single.played.map((entry) => entry.i)], [0, 0, 0], "one clip repeats");
});

test("a play loads the clip: poster, source, play request, refresh; the stage element", () => {
  const page = amPage({ html: "<!DOCTYPE html><body><main><div class='art-container'></div></main></body>" });
  const channel = page.channel("am-a1");
  channel.play();
  const el = page.stage();
  assert.equal(el.id, "video-stage");
  assert.equal(el.parentElement.className, "art-container");
  assert.equal(el.playsInline, true);
  assert.equal(el.hasAttribute("playsinline"), true);
  assert.equal(el.preload, "auto");
  const clip = channel.nowPlaying;
  assert.equal(el.getAttribute("poster"), clip.art);
  assert.equal(el.getAttribute("src"), clip.src);
  assert.deepEqual(page.fakeMedia.ops(el), ["play"]);
  assert.equal(channel.switching, true);
  assert.equal(page.refreshes, 1);
  page.fakeMedia.fire(el, "playing");
  assert.equal(channel.switching, false);
  assert.equal(page.refreshes, 2);
  assert.equal(channel.isPlaying, true);
  assert.equal(page.eval("VideoStage.owner"), channel);
  const elsewhere = amPage({ html: "<!DOCTYPE html><body></body>" });
  elsewhere.channel("am-a2").play();
  assert.equal(elsewhere.stage().isConnected, false, "no cover area: a detached stage");
});

test("at a clip's end the next follows after 900 ms; played and queue are bounded", async () => {
  const page = amPage();
  const channel = page.channel("am-a3");
  channel.play();
  const first = channel.now;
  page.fakeMedia.fire(page.stage(), "playing");
  page.fakeMedia.fire(page.stage(), "ended");
  await page.tick(899);
  assert.equal(channel.now, first);
  await page.tick(1);
  assert.notEqual(channel.now, first);
  assert.deepEqual(plain(channel.played), [{ i: first, at: START_MS / 1000 + 0.9 }]);
  for (let i = 0; i < 30; i += 1) {
    const queue = [...channel.upcoming].slice(1, 4).map((index) => channel.clip(index).id);
    assert.deepEqual([...channel.queue].map((song) => song.id), queue);
    assert.ok(channel.queue.length <= 3);
    await endClip(page);
  }
  const history = channel.history;
  assert.equal(history.length, 20);
  assert.ok(history.every((song, i) => i === 0 || song.played_at < history[i - 1].played_at), "newest first");
  assert.equal(history[0].id, channel.clip(channel.played[0].i).id);
  assert.equal(page.src(), channel.nowPlaying.src);
});

test("a stop within the 900 ms cancels the advance; a restart plays the clip on air again", async () => {
  const page = amPage();
  const channel = page.channel("am-a1");
  channel.play();
  const clip = channel.now;
  const upcoming = [...channel.upcoming];
  page.fakeMedia.fire(page.stage(), "playing");
  page.fakeMedia.fire(page.stage(), "ended");
  await page.tick(500);
  channel.stop();
  assert.equal(page.stage().hasAttribute("src"), false, "the stage is emptied");
  assert.equal(page.eval("VideoStage.owner"), null);
  await page.tick(2000);
  assert.equal(channel.now, clip);
  assert.deepEqual([...channel.upcoming], upcoming);
  assert.equal(channel.played.length, 0);
  channel.play();
  assert.equal(channel.now, clip);
  assert.equal(page.src(), channel.nowPlaying.src);
  assert.equal(channel.played.length, 0, "the clip on air does not go to the played list");
  assert.deepEqual([...channel.upcoming], upcoming);
  assert.deepEqual(page.fakeMedia.ops(page.stage()).slice(-1), ["play"]);
});

test("failed clips: the next after 300 ms, and a stop with a message after all failed in a row", async () => {
  const page = amPage();
  const channel = page.channel("am-a1");
  channel.play();
  const tried = [page.src()];
  for (let i = 0; i < 2; i += 1) {
    page.fakeMedia.fire(page.stage(), "error");
    await page.tick(299);
    assert.equal(page.src(), tried.at(-1));
    await page.tick(1);
    tried.push(page.src());
  }
  page.fakeMedia.fire(page.stage(), "error");
  assert.equal(channel.isPlaying, false);
  assert.deepEqual(page.statuses, ["Video nicht verfügbar"]);
  assert.deepEqual(page.logged("warn", "[VideoChannel] clip failed:"), tried.map((src) => `[VideoChannel] clip failed: ${src}`));
  await page.tick(1000);
  assert.equal(page.stage().hasAttribute("src"), false, "no further clip is tried");
  page.fakeMedia.fire(page.stage(), "error");
  assert.equal(page.logged("warn", "[VideoChannel] clip failed:").length, 3, "an empty stage reports to no one");
});

test("a clip that plays between failures starts the count again", async () => {
  const page = amPage();
  const channel = page.channel("am-a1");
  channel.play();
  for (const event of ["error", "playing", "error", "error"]) {
    page.fakeMedia.fire(page.stage(), event);
    if (event === "error") await page.tick(300);
  }
  assert.equal(channel.isPlaying, true);
  assert.equal(channel.failures, 2);
  channel.stop();
  channel.play();
  assert.equal(channel.failures, 0, "a new play starts the count again");
});

test("a refused play stops the channel unless it is an AbortError or the stage moved on", async () => {
  const cases = [["NotAllowedError", false, 1], ["AbortError", true, 0]];
  for (const [name, playing, warnings] of cases) {
    const page = amPage();
    page.fakeMedia.refuse(name);
    page.channel("am-a1").play();
    await page.settle();
    assert.equal(page.channel("am-a1").isPlaying, playing, name);
    assert.equal(page.logged("warn", "[VideoChannel] play refused:").length, warnings, name);
  }
  const page = amPage();
  page.fakeMedia.refuse("NotAllowedError");
  page.channel("am-a1").play();
  page.channel("am-a1").stop();
  page.channel("am-a2").play();
  await page.settle();
  assert.equal(page.channel("am-a2").isPlaying, true);
  assert.equal(page.logged("warn").length, 0, "a refusal after the stage changed owner is ignored");
});

test("a pause from outside stops the channel; its own switches and clip ends do not", async () => {
  const page = amPage();
  const channel = page.channel("am-a2");
  channel.play();
  page.fakeMedia.fire(page.stage(), "pause");
  assert.equal(channel.isPlaying, true, "while switching");
  page.fakeMedia.fire(page.stage(), "playing");
  page.fakeMedia.fire(page.stage(), "ended");
  assert.equal(channel.isPlaying, true, "the pause at a clip's end");
  await page.tick(900);
  page.fakeMedia.fire(page.stage(), "playing");
  page.stage().pause();
  await page.settle();
  assert.equal(channel.isPlaying, false);
  assert.equal(page.stage().hasAttribute("src"), false);
});

test("the stage passes from owner to owner; the old owner stops and hears nothing more", async () => {
  const page = amPage();
  const one = page.channel("am-a1");
  const two = page.channel("am-a2");
  one.play();
  page.fakeMedia.fire(page.stage(), "playing");
  two.play();
  assert.equal(one.isPlaying, false);
  assert.equal(two.isPlaying, true);
  assert.equal(page.eval("VideoStage.owner"), two);
  assert.ok(page.src().startsWith("am/a2/"));
  await page.settle();
  assert.equal(two.isPlaying, true, "the release's pause reaches no channel");
  page.fakeMedia.fire(page.stage(), "playing");
  page.fakeMedia.fire(page.stage(), "ended");
  await page.tick(900);
  assert.equal(one.played.length, 0);
  assert.equal(two.played.length, 1);
});

test("the band sheet of an episode", async () => {
  const page = amPage();
  assert.deepEqual(plain(await page.channel("am-a1").info()), {
    eyebrow: "AM 630 kHz",
    name: "ZENTROVA AM · Teil 1",
    hero: "am/a1/poster.jpg",
    heroKind: "photo",
    gallery: codes("a1").map((code) => `am/a1/${code}.jpg`),
    html: "<p>Teil 1 rund um die Uhr: 3 Szenen in zufälliger Reihenfolge.</p>",
    empty: "",
  });
  const third = plain(await page.channel("am-a3").info());
  assert.equal(third.eyebrow, "AM 1170 kHz");
  assert.deepEqual(third.gallery, codes("a3").slice(0, 8).map((code) => `am/a3/${code}.jpg`));
});
