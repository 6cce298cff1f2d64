"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { IDBFactory } = require("fake-indexeddb");
const { createPage, START_MS } = require("./harness");
const { installPictures } = require("./fakes/pictures");
const { HeldBody } = require("./fakes/network");

const MINUTE = 60 * 1000;
const COVER = "https://127.0.0.1:8444/covers/aluko-river-by-chet-porter.jpg";
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
const JPEG = Buffer.from([0xff, 0xd8, 0xff]);

const picture = (type = "image/png", bytes = PNG) =>
  ({ status: 200, data: bytes.toString("base64"), headers: type ? { "Content-Type": type } : {} });

function cachePage(options = {}) {
  const page = createPage(options);
  page.cache = page.window.imageCache;
  page.blobOf = async (address) => {
    const blob = page.objectUrls.live.get(address);
    return blob && { type: blob.type, bytes: Buffer.from(await blob.arrayBuffer()) };
  };
  return page;
}

// Records of the image store, read straight from the database.
function storedRecords(page) {
  return new Promise((resolve, reject) => {
    const request = page.cache.db.transaction("images").objectStore("images").getAll();
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

test("init opens the database once, creating the store", async () => {
  const page = cachePage();
  await page.cache.init();
  assert.deepEqual(page.logged("log", "[ImageCache]").filter((l) => !l.includes("Loading")),
    ["[ImageCache] Store created", "[ImageCache] IndexedDB ready"]);
  const db = page.cache.db;
  assert.equal(db.name, "ZentrovaImageCache");
  assert.equal(db.version, 1);
  assert.equal(db.transaction("images").objectStore("images").keyPath, "url");
  await page.cache.init();
  assert.equal(page.cache.db, db);
  assert.equal(page.logged("log", "[ImageCache] IndexedDB ready").length, 1);
});

test("get: empty gives null, the page's own pictures come back unchanged untouched", async () => {
  const page = cachePage();
  await page.cache.init();
  const cases = [["", null], [null, null], [undefined, null], ["assets/icon.webp", "assets/icon.webp"],
    ["am/a1/poster.jpg", "am/a1/poster.jpg"], ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"]];
  for (const [url, expected] of cases) assert.equal(await page.cache.get(url), expected, String(url));
  assert.equal(page.http.requests.length + page.web.requests.length, 0);
  assert.deepEqual(await storedRecords(page), []);
});

test("get: a picture from the bridge is stored, handed out as a blob address and kept in memory", async () => {
  const page = cachePage();
  await page.cache.init();
  page.http.on(COVER, picture("image/png"));
  const address = await page.cache.get(COVER);
  assert.match(address, /^blob:/);
  assert.deepEqual(await page.blobOf(address), { type: "image/png", bytes: PNG });
  const [request] = page.http.requests;
  assert.equal(request.responseType, "blob");
  const [record] = await storedRecords(page);
  assert.equal(record.url, COVER);
  assert.equal(record.timestamp, START_MS);
  assert.deepEqual(Buffer.from(await record.blob.arrayBuffer()), PNG);
  assert.deepEqual(page.logged("log", "[ImageCache] CACHED:"), [`[ImageCache] CACHED: ${COVER.slice(0, 50)}...`]);
  await page.tick(2 * 60 * MINUTE);
  assert.equal(await page.cache.get(COVER), address, "from memory, however old");
  assert.equal(page.http.requests.length, 1);
});

test("get: without a content type the picture is image/webp", async () => {
  const page = cachePage();
  await page.cache.init();
  page.http.on(COVER, picture(""));
  assert.equal((await page.blobOf(await page.cache.get(COVER))).type, "image/webp");
});

test("get: the page's own fetch when the bridge does not deliver; the warning only for failures", async () => {
  const cases = [
    ["status 304", { status: 304, data: "" }, false],
    ["status 404", { status: 404, data: "bm90IGZvdW5k" }, false],
    ["status 200 without data", { status: 200, data: "" }, false],
    ["bridge rejects", () => Promise.reject("offline"), true],
    ["not Base64", { status: 200, data: "%%%", headers: { "content-type": "image/png" } }, true],
  ];
  for (const [name, reply, warns] of cases) {
    const page = cachePage();
    await page.cache.init();
    page.http.on(COVER, reply);
    page.web.on(COVER, { body: PNG, headers: { "Content-Type": "image/jpeg" } });
    const address = await page.cache.get(COVER);
    assert.deepEqual(await page.blobOf(address), { type: "image/jpeg", bytes: PNG }, name);
    assert.equal(page.logged("warn", "[ImageCache] CapacitorHttp failed, using fetch").length, warns ? 1 : 0, name);
    assert.equal((await storedRecords(page)).length, 1, name);
  }
});

test("get: a picture that cannot be fetched at all gives the web address", async () => {
  const cases = [
    ["fetch rejects", () => {}],
    ["fetch answers 500", (page) => page.web.on(COVER, { status: 500, body: "" })],
  ];
  for (const [name, setUp] of cases) {
    const page = cachePage();
    await page.cache.init();
    page.http.fail(COVER);
    setUp(page);
    assert.equal(await page.cache.get(COVER), COVER, name);
    const warning = page.logs.find((e) => e.args[0] === "[ImageCache] Fetch failed:");
    assert.equal(warning.level, "warn");
    assert.equal(warning.args[1], COVER);
    assert.ok(warning.args[2], name);
    assert.deepEqual(await storedRecords(page), [], name);
  }
});

test("after a restart: 59 minutes old is a hit, 61 minutes old is fetched again and replaced", async () => {
  const indexedDB = new IDBFactory();
  const first = cachePage({ indexedDB });
  await first.cache.init();
  first.http.on(COVER, picture("image/png"));
  await first.cache.get(COVER);
  first.cache.db.close();

  const restart = cachePage({ indexedDB, now: START_MS + 59 * MINUTE });
  await restart.cache.init();
  const hit = await restart.cache.get(COVER);
  assert.deepEqual(await restart.blobOf(hit), { type: "image/png", bytes: PNG });
  assert.equal(restart.http.requests.length, 0);
  assert.deepEqual(restart.logged("log", "[ImageCache] HIT:"), [`[ImageCache] HIT: ${COVER.slice(0, 50)}...`]);

  // a record that expires while the page runs is fetched again at its next use
  const later = cachePage({ indexedDB, now: START_MS + 30 * MINUTE });
  await later.cache.init();
  await later.tick(31 * MINUTE);
  const fresh = Buffer.from([9, 9, 9]);
  later.http.on(COVER, picture("image/gif", fresh));
  assert.deepEqual(await later.blobOf(await later.cache.get(COVER)), { type: "image/gif", bytes: fresh });
  const [record] = await storedRecords(later);
  assert.equal(record.timestamp, START_MS + 61 * MINUTE);
  assert.deepEqual(Buffer.from(await record.blob.arrayBuffer()), fresh);
});

test("opening removes the records that have expired by then", async () => {
  const indexedDB = new IDBFactory();
  const first = cachePage({ indexedDB });
  await first.cache.init();
  first.http.on(/\/old\.jpg$/, picture());
  await first.cache.get("https://127.0.0.1:8444/pictures/old.jpg");
  await first.tick(30 * MINUTE);
  first.http.on(/\/new\.jpg$/, picture());
  await first.cache.get("https://127.0.0.1:8444/pictures/new.jpg");
  first.cache.db.close();

  const restart = cachePage({ indexedDB, now: START_MS + 61 * MINUTE });
  await restart.cache.init();
  await restart.settle();
  assert.deepEqual((await storedRecords(restart)).map((r) => r.url), ["https://127.0.0.1:8444/pictures/new.jpg"]);
  const old = "https://127.0.0.1:8444/pictures/old.jpg";
  assert.deepEqual(restart.logged("log", "[ImageCache] Expired:"), [`[ImageCache] Expired: ${old.slice(0, 30)}...`]);
});

test("a page that runs for hours removes expired records once an hour, when new pictures come in", async () => {
  const page = cachePage();
  await page.cache.init();
  page.http.on(/\/pictures\/\w+\.jpg$/, picture());
  const url = (name) => `https://127.0.0.1:8444/pictures/${name}.jpg`;
  const stored = async () => (await storedRecords(page)).map((r) => r.url).sort();
  const old = await page.cache.get(url("old"));
  await page.tick(50 * MINUTE);
  await page.cache.get(url("mid"));
  await page.tick(11 * MINUTE);
  await page.cache.get(url("new"));
  await page.settle();
  assert.deepEqual(await stored(), [url("mid"), url("new")], "61 minutes after opening: old is gone");
  assert.deepEqual(page.logged("log", "[ImageCache] Expired:"), [`[ImageCache] Expired: ${url("old").slice(0, 30)}...`]);
  assert.equal(await page.cache.get(url("old")), old, "the memory map still hands out its address");

  await page.tick(54 * MINUTE);
  await page.cache.get(url("x"));
  await page.settle();
  assert.deepEqual(await stored(), [url("mid"), url("new"), url("x")], "no second walk within the hour");
  await page.tick(6 * MINUTE);
  await page.cache.get(url("y"));
  await page.settle();
  assert.deepEqual(await stored(), [url("new"), url("x"), url("y")], "an hour after the last walk: mid is gone");
  assert.equal(page.logged("log", "[ImageCache] Expired:").length, 2);
});

test("without IndexedDB the cache works in memory: one fetch per address", async () => {
  const page = cachePage({ indexedDB: false });
  await page.cache.init();
  assert.equal(page.cache.db, null);
  assert.equal(page.logged("error", "[ImageCache] Failed to open IndexedDB").length, 1);
  page.http.on(COVER, picture());
  const address = await page.cache.get(COVER);
  assert.match(address, /^blob:/);
  assert.equal(await page.cache.get(COVER), address);
  assert.equal(page.http.requests.length, 1);
});

test("a record that cannot be stored still gives a blob address, without a line", async () => {
  const page = cachePage();
  await page.cache.init();
  page.cache.db.close();
  page.http.on(COVER, picture());
  assert.match(await page.cache.get(COVER), /^blob:/);
  assert.deepEqual(page.logged("warn"), []);
  assert.deepEqual(page.logged("error"), []);
});

test("preload looks up every address at once and resolves when all have settled", async () => {
  const page = cachePage();
  await page.cache.init();
  const gate = page.http.hold(/\/p\d\.jpg$/);
  const urls = ["https://127.0.0.1:8444/p1.jpg", "", null, "https://127.0.0.1:8444/p2.jpg"];
  let done = false;
  const preload = page.cache.preload(urls).then(() => { done = true; });
  await page.settle();
  assert.equal(gate.count, 2, "both requests are under way together");
  assert.equal(done, false);
  gate.release(picture());
  await preload;
  assert.equal(page.cache.memoryCache.size, 2);
});

test("the memory map keeps 300 addresses and revokes dropped ones unless they are on screen", async () => {
  const page = cachePage({ indexedDB: false });
  await page.cache.init();
  page.http.on(/\/pic-\d+\.jpg$/, picture());
  const url = (i) => `https://127.0.0.1:8444/pic-${i}.jpg`;
  const addresses = [];
  for (let i = 0; i < 300; i += 1) addresses.push(await page.cache.get(url(i)));
  // pic-0 is shown as a picture, pic-1 as a background; pic-2 is used again and so kept
  const img = page.document.createElement("img");
  img.src = addresses[0];
  page.document.body.append(img);
  const cover = page.document.createElement("div");
  cover.style.backgroundImage = `url("${addresses[1]}")`;
  page.document.body.append(cover);
  await page.cache.get(url(2));

  for (let i = 300; i < 304; i += 1) await page.cache.get(url(i));
  assert.equal(page.cache.memoryCache.size, 300);
  assert.deepEqual([0, 1, 3, 4].map((i) => page.cache.memoryCache.has(url(i))), [false, false, false, false]);
  assert.ok(page.cache.memoryCache.has(url(2)));
  assert.deepEqual([0, 1, 3, 4].map((i) => page.objectUrls.revoked.has(addresses[i])), [false, false, true, true],
    "shown addresses stay valid");

  img.remove();
  cover.style.backgroundImage = "";
  await page.cache.get(url(304));
  assert.ok(page.objectUrls.revoked.has(addresses[0]), "revoked once no longer shown");
  assert.ok(page.objectUrls.revoked.has(addresses[1]));
  assert.equal(page.objectUrls.live.size, 300);
});

test("an address dropped while shown as a background goes with the next picture once the background lets go of it", async () => {
  const page = cachePage({ indexedDB: false });
  await page.cache.init();
  page.cache.maxMemoryEntries = 1;
  page.http.on(/\/pic-\d+\.jpg$/, picture());
  const url = (i) => `https://127.0.0.1:8444/pic-${i}.jpg`;
  const shown = await page.cache.get(url(0));
  const cover = page.document.createElement("div");
  cover.style.backgroundImage = `url("${shown}")`;
  page.document.body.append(cover);
  await page.cache.get(url(1));
  assert.equal(page.objectUrls.revoked.has(shown), false, "valid while on screen");

  cover.style.backgroundImage = "";
  await page.cache.get(url(2));
  assert.ok(page.objectUrls.revoked.has(shown), "revoked with the next picture");
});

test("a blob address stays valid while the cover area still loads it, and goes once nothing shows it", async () => {
  const page = cachePage({ indexedDB: false, beforeScripts: (p) => { p.pictures = installPictures(p); } });
  await page.cache.init();
  page.cache.maxMemoryEntries = 1;
  page.http.on(/\/pic-\d+\.jpg$/, picture());
  const url = (i) => `https://127.0.0.1:8444/pic-${i}.jpg`;
  const area = page.eval("new MediaAreaUI()");
  page.pictures.rule = (address) => (address.startsWith("blob:") ? "hold" : { ok: true, after: 0 });

  const showing = area.setImage(url(0));
  await page.settle();
  const [loading] = page.pictures.held.map((picture) => picture.address);
  assert.match(loading, /^blob:/);
  await page.cache.get(url(1)); // drops pic-0 from the memory map while its picture loads
  assert.equal(page.cache.memoryCache.has(url(0)), false);
  assert.equal(page.objectUrls.revoked.has(loading), false, "not revoked while it loads");

  page.pictures.release(loading);
  assert.equal(await showing, true);
  assert.equal(area.frontLayer.getAttribute("src"), loading);
  assert.equal(page.objectUrls.revoked.has(loading), false, "on screen now");

  const next = area.setImage(url(2));
  await page.settle();
  page.pictures.release(page.pictures.held[0].address);
  await next;
  await page.tick(800);
  area.setImageDirect("assets/icon.webp");
  await page.cache.get(url(3));
  assert.ok(page.objectUrls.revoked.has(loading), "revoked once neither held nor shown");
});

// A cache page whose first fetch of COVER hangs until the test answers it through `hung`;
// `pictures` stands in for the page's detached pictures.
async function hungFetch() {
  const page = cachePage({ beforeScripts: (p) => { p.pictures = installPictures(p); } });
  await page.cache.init();
  const hung = page.http.hold(COVER);
  return { page, hung, first: page.cache.get(COVER) };
}

// What `promise` gives once the page has come to rest, or "under way"; a test of a fault
// that leaves a picture waiting then fails instead of waiting itself.
async function settled(page, promise) {
  let outcome = "under way";
  promise.then((value) => { outcome = value; });
  await page.settle();
  return outcome;
}

// The picture bytes of the stored record of COVER.
async function storedPicture(page) {
  const record = (await storedRecords(page)).find((candidate) => candidate.url === COVER);
  return Buffer.from(await record.blob.arrayBuffer());
}

test("two asks under way each fetch: the cover shows the one that ends first, the one that ends last stands", async () => {
  const { page, hung, first } = await hungFetch();
  await page.settle();
  page.http.on(COVER, picture("image/png"));
  const area = page.eval("new MediaAreaUI()");
  area.setImage(COVER);
  await page.tick(100);
  const shown = area.frontLayer.getAttribute("src");
  assert.deepEqual(await page.blobOf(shown), { type: "image/png", bytes: PNG }, "the second ask ended first");
  assert.equal(page.http.to(COVER).length, 2, "the second ask fetched for itself");

  hung.release(picture("image/jpeg", JPEG));
  const last = await settled(page, first);
  assert.deepEqual(await page.blobOf(last), { type: "image/jpeg", bytes: JPEG });
  assert.equal(page.cache.memoryCache.get(COVER), last, "the last to finish is in the memory map");
  assert.deepEqual(await storedPicture(page), JPEG, "and in the record");
  assert.equal(area.frontLayer.getAttribute("src"), shown);
  assert.equal(page.objectUrls.revoked.has(shown), false, "the address on screen stays valid");

  area.setImageDirect("assets/icon.webp");
  page.http.on(/\/other\.jpg$/, picture());
  await page.cache.get("https://127.0.0.1:8444/other.jpg");
  assert.ok(page.objectUrls.revoked.has(shown), "revoked once off the screen");
  assert.equal(page.objectUrls.revoked.has(last), false);
});

test("an address that left the memory map while on screen goes as soon as the document lets go of it", async () => {
  const { page, hung, first } = await hungFetch();
  await page.settle();
  page.http.on(COVER, picture("image/png"));
  const area = page.eval("new MediaAreaUI()");
  area.setImage(COVER);
  await page.tick(100);
  const shown = area.frontLayer.getAttribute("src");
  hung.release(picture("image/jpeg", JPEG));
  await settled(page, first);
  assert.equal(page.objectUrls.revoked.has(shown), false, "valid while on screen");

  area.setImageDirect("assets/icon.webp");
  await page.settle();
  assert.ok(page.objectUrls.revoked.has(shown), "revoked with no other ask to come");
  assert.equal(page.objectUrls.revoked.has(page.cache.memoryCache.get(COVER)), false);
});

test("a host that hangs for two asks and then answers: the next ask gets the picture, the hung ones change nothing", async () => {
  const { page, hung, first } = await hungFetch();
  await page.tick(8000);
  const second = page.cache.get(COVER);
  await page.tick(8000);
  page.http.on(COVER, picture("image/png"));
  const address = await settled(page, page.cache.get(COVER));
  assert.deepEqual(await page.blobOf(address), { type: "image/png", bytes: PNG });
  assert.equal(page.http.to(COVER).length, 3);

  hung.reject("no byte for 120 s");
  assert.deepEqual([await first, await second], [COVER, COVER], "the given-up asks get the web address");
  assert.equal(page.logs.filter((e) => e.args[0] === "[ImageCache] Fetch failed:").length, 2);
  assert.equal(page.cache.memoryCache.get(COVER), address);
  assert.equal(page.objectUrls.revoked.has(address), false);
  assert.equal(await page.cache.get(COVER), address, "memory answers now");
});

test("a late answer after the newer address left the memory map hands out a valid address of its own", async () => {
  const { page, hung, first } = await hungFetch();
  page.cache.maxMemoryEntries = 1;
  await page.tick(5000);
  page.http.on(COVER, picture("image/png"));
  const newer = await settled(page, page.cache.get(COVER));
  page.http.on(/\/other\.jpg$/, picture());
  await page.cache.get("https://127.0.0.1:8444/other.jpg");
  assert.ok(page.objectUrls.revoked.has(newer), "the newer address left the map, off screen");

  hung.release(picture("image/jpeg", JPEG));
  const late = await settled(page, first);
  assert.notEqual(late, newer);
  assert.deepEqual(await page.blobOf(late), { type: "image/jpeg", bytes: JPEG }, "valid, with its own picture");
  assert.equal(page.cache.memoryCache.get(COVER), late);
  assert.deepEqual(await storedPicture(page), JPEG);
});

test("an answer that comes while the other ask's picture is stored finishes last and stands", async () => {
  const pictures = { older: ["image/jpeg", JPEG], newer: ["image/png", PNG] };
  for (const [firstAnswer, other] of [["newer", "older"], ["older", "newer"]]) {
    const { page, hung, first } = await hungFetch();
    await page.tick(5000);
    const held = { older: hung, newer: page.http.hold(COVER) };
    const second = page.cache.get(COVER);
    await page.settle();
    const answer = (which) => held[which].release(picture(...pictures[which]));
    const store = page.cache.storeRecord.bind(page.cache);
    page.cache.storeRecord = (url, blob) => {
      page.cache.storeRecord = store;
      const stored = store(url, blob);
      answer(other);
      return stored;
    };
    answer(firstAnswer);
    const addresses = { older: await settled(page, first), newer: await settled(page, second) };
    const [type, bytes] = pictures[other];
    assert.equal(page.cache.memoryCache.get(COVER), addresses[other], firstAnswer);
    assert.deepEqual(await page.blobOf(addresses[other]), { type, bytes }, firstAnswer);
    assert.deepEqual(await storedPicture(page), bytes, `${firstAnswer}: the stored picture is the last one`);
  }
});

test("the page's own fetch: an answer without a body, such as 204, is an empty picture", async () => {
  const page = cachePage();
  await page.cache.init();
  page.http.fail(COVER);
  page.web.on(COVER, { status: 204, headers: { "Content-Type": "image/png" } });
  const address = await page.cache.get(COVER);
  assert.deepEqual(await page.blobOf(address), { type: "image/png", bytes: Buffer.alloc(0) });
  assert.deepEqual(page.logs.filter((e) => e.args[0] === "[ImageCache] Fetch failed:"), []);
});

test("the page's own fetch gives up as a native request does: no answer within 30 s, no byte of the body for 120 s", async () => {
  // [name, whether the host answers, steps: [ms to let pass, then what the body brings], outcome]
  const cases = [
    ["no answer", false, [[29999], [1]], COVER],
    ["a body that stops", true, [[0, PNG.subarray(0, 2)], [100000, PNG.subarray(2, 4)], [119999], [1]], COVER],
    ["a slow body that keeps coming", true,
      [[119999, PNG.subarray(0, 2)], [119999, PNG.subarray(2)], [119999, "end"]], "the picture"],
  ];
  for (const [name, answers, steps, expected] of cases) {
    const page = cachePage();
    await page.cache.init();
    page.http.fail(COVER);
    const body = new HeldBody();
    if (answers) page.web.on(COVER, { headers: { "Content-Type": "image/png" }, body });
    else page.web.hold(COVER);
    let outcome = "under way";
    page.cache.get(COVER).then((address) => { outcome = address; });
    for (const [ms, brings] of steps) {
      assert.equal(outcome, "under way", name);
      await page.tick(ms);
      if (brings === "end") body.end();
      else if (brings) body.send(brings);
    }
    await page.settle();
    if (expected === COVER) {
      assert.equal(outcome, COVER, name);
      assert.equal(page.logs.filter((e) => e.args[0] === "[ImageCache] Fetch failed:").length, 1, name);
      assert.deepEqual(await storedRecords(page), [], name);
    } else {
      assert.deepEqual(await page.blobOf(outcome), { type: "image/png", bytes: PNG }, name);
      assert.deepEqual(await storedPicture(page), PNG, name);
    }
  }
});
