"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, plain, START_MS } = require("./harness");

const LIKE = "https://127.0.0.1:8444/api/v1/like";

async function likesPage(options = {}) {
  const page = createPage(options);
  await page.eval("Settings.load()");
  page.eval("likeStore = new LikeStore(new MusicClient())");
  page.store = page.eval("likeStore");
  page.storedLikes = () => JSON.parse(page.prefs.store.get("zr_liked") ?? "null");
  return page;
}

test("the device id is made once, stored at once, and read again after a restart", async () => {
  const page = await likesPage();
  const id = page.store.deviceId;
  assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(page.eval("Settings.get('zr_device_id')"), id);
  await page.settle();
  assert.equal(page.prefs.store.get("zr_device_id"), id);
  const restart = await likesPage({ capacitor: { prefs: Object.fromEntries(page.prefs.store) } });
  assert.equal(restart.store.deviceId, id);
  assert.equal(restart.prefs.callsOf("set").filter((c) => c.key === "zr_device_id").length, 0);
});

test("without randomUUID the device id is the d- form, made once", async () => {
  const noUuid = { beforeScripts: ({ window }) => {
    Object.defineProperty(window.crypto, "randomUUID", { configurable: true, value: undefined });
  } };
  const page = await likesPage(noUuid);
  const id = page.store.deviceId;
  assert.match(id, new RegExp(`^d-${START_MS.toString(36)}-[0-9a-z]{1,10}$`));
  await page.settle();
  const restart = await likesPage({ ...noUuid, capacitor: { prefs: Object.fromEntries(page.prefs.store) } });
  assert.equal(restart.store.deviceId, id);
});

test("the liked list: absent, unparsable or not a list gives an empty list", async () => {
  const cases = [[undefined, []], ["{", []], ['{"a":1}', []], ['["2:a", 5, "4:b"]', ["2:a", "4:b"]]];
  for (const [stored, expected] of cases) {
    const prefs = stored === undefined ? {} : { zr_liked: stored };
    const page = await likesPage({ capacitor: { prefs } });
    assert.deepEqual(plain(page.store.liked), expected, String(stored));
  }
});

test("toggle changes and stores the list before the answer, then sends the like", async () => {
  const page = await likesPage();
  const gate = page.http.hold(LIKE);
  const liking = page.store.toggle(4, "abc");
  assert.equal(page.store.isLiked(4, "abc"), true);
  assert.deepEqual(JSON.parse(page.eval("Settings.get('zr_liked')")), ["4:abc"]);
  await page.settle();
  assert.deepEqual(page.storedLikes(), ["4:abc"]);
  assert.equal(gate.count, 1);
  gate.release({ status: 200, data: {} });
  assert.equal(await liking, true);
  const [request] = page.http.to(LIKE);
  assert.deepEqual([request.method, request.data], ["POST", { song_id: "abc", station_id: 4, device_id: page.store.deviceId }]);

  page.http.on(LIKE, { status: 204 });
  assert.equal(await page.store.toggle(4, "abc"), false);
  assert.equal(page.http.to(LIKE)[1].method, "DELETE");
  assert.equal(page.store.isLiked(4, "abc"), false);
  assert.equal(page.store.isLiked("4", "abc"), false);
});

test("a refused like is undone against the list of that moment", async () => {
  const page = await likesPage({ capacitor: { prefs: { zr_liked: '["2:old"]' } } });
  const refused = page.http.hold((r) => r.data && r.data.song_id === "a");
  page.http.on((r) => r.data && r.data.song_id === "b", { status: 200 });
  const likeA = page.store.toggle(4, "a");
  assert.equal(await page.store.toggle(4, "b"), true, "a press in between");
  await page.settle();
  refused.release({ status: 500 });
  assert.equal(await likeA, null);
  assert.deepEqual(plain(page.store.liked), ["2:old", "4:b"]);
  await page.settle();
  assert.deepEqual(page.storedLikes(), ["2:old", "4:b"]);
  const warning = page.logs.find((e) => e.args[0] === "[Likes] Server refused:");
  assert.equal(warning.level, "warn");
  assert.equal(warning.args[1].message, "HTTP 500");
});

test("a refused take-back puts the key back at the end", async () => {
  const page = await likesPage({ capacitor: { prefs: { zr_liked: '["4:a","4:b"]' } } });
  page.http.fail(LIKE, "offline");
  assert.equal(await page.store.toggle(4, "a"), null);
  assert.deepEqual(plain(page.store.liked), ["4:b", "4:a"]);
});

test("only the newest 500 likes are kept: the 501st removes the oldest", async () => {
  const likes = Array.from({ length: 500 }, (_, i) => `2:song-${i}`);
  const page = await likesPage({ capacitor: { prefs: { zr_liked: JSON.stringify(likes) } } });
  page.http.on(LIKE, { status: 200 });
  await page.store.toggle(4, "newest");
  await page.settle();
  const stored = page.storedLikes();
  assert.equal(stored.length, 500);
  assert.equal(stored[0], "2:song-1");
  assert.equal(stored.at(-1), "4:newest");
  assert.equal(page.store.liked.length, 500);
  assert.equal(page.store.isLiked(2, "song-0"), false);
});

// A radio channel as the like button sees it.
function channel(id, songId, canLike = true) {
  return { id, can: (feature) => canLike && feature === "like", nowPlaying: songId === undefined ? null : { id: songId, title: "T" } };
}

async function buttonPage() {
  const page = await likesPage();
  page.statuses = [];
  page.set("uiManager", { showStatus: (text) => page.statuses.push(text) });
  page.shown = null;
  page.set("hub", { get shown() { return page.shown; } });
  page.button = page.document.getElementById("like-btn");
  return page;
}

test("updateLikeButton: disabled without a likeable song id, marked when liked", async () => {
  const page = await buttonPage();
  page.store.liked.push("4:abc");
  const update = page.eval("updateLikeButton");
  const cases = [
    ["liked", channel(4, "abc"), { disabled: false, liked: true }],
    ["not liked", channel(4, "xyz"), { disabled: false, liked: false }],
    ["same song on another station", channel(5, "abc"), { disabled: false, liked: false }],
    ["AM channel", channel("am-a1", "am-a1/4bcfc339", false), { disabled: true, liked: false }],
    ["song without id", channel(2, null), { disabled: true, liked: false }],
    ["nothing on air", channel(2), { disabled: true, liked: false }],
    ["no channel", null, { disabled: true, liked: false }],
  ];
  for (const [name, shown, expected] of cases) {
    update(shown);
    assert.deepEqual({ disabled: page.button.disabled, liked: page.button.classList.contains("liked") }, expected, name);
    assert.equal(page.button.getAttribute("aria-pressed"), String(expected.liked), name);
  }
  page.set("likeStore", null);
  update(channel(4, "abc"));
  assert.equal(page.button.disabled, true, "without a like store nothing changes");
});

test("toggleLike shows the new state at once, pops, and restores it after a refusal", async () => {
  const page = await buttonPage();
  page.shown = channel(4, "abc");
  const gate = page.http.hold(LIKE);
  const pressing = page.eval("toggleLike()");
  assert.equal(page.button.classList.contains("liked"), true, "optimistic");
  assert.equal(page.button.classList.contains("pop"), true);
  await page.settle();
  gate.release({ status: 503 });
  await pressing;
  assert.deepEqual(page.statuses, ["Like not saved"]);
  assert.equal(page.button.classList.contains("liked"), false);
  assert.equal(page.button.getAttribute("aria-pressed"), "false");

  page.http.on(LIKE, { status: 200 });
  await page.eval("toggleLike()");
  assert.equal(page.button.classList.contains("liked"), true);
  page.button.classList.remove("pop");
  await page.eval("toggleLike()");
  assert.equal(page.button.classList.contains("liked"), false);
  assert.equal(page.button.classList.contains("pop"), false, "no pop when taking a like back");
  assert.deepEqual(page.statuses, ["Like not saved"]);
});

test("toggleLike does nothing without a likeable song", async () => {
  const page = await buttonPage();
  for (const shown of [null, channel("am-a1", "clip", false), channel(2, null)]) {
    page.shown = shown;
    await page.eval("toggleLike()");
  }
  page.set("hub", null);
  await page.eval("toggleLike()");
  assert.equal(page.http.requests.length, 0);
  assert.deepEqual(plain(page.store.liked), []);
});
