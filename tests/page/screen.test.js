"use strict";
// The now-playing screen: texts, marquee, play button state, status pill and the cover area.
const test = require("node:test");
const assert = require("node:assert/strict");
const { appPage } = require("./app-page");

const ICON = "assets/icon.webp";

function screenPage() {
  const page = appPage();
  page.ui = page.eval("new UIManager()");
  page.area = page.ui.mediaArea;
  page.byId = (id) => page.document.getElementById(id);
  page.text = (id) => page.byId(id).textContent;
  return page;
}

test("updateMetadataUI: title, artist and next song as text", () => {
  const page = screenPage();
  const cases = [
    ["song and next", { name: "ZENTROVA 80s", nowPlaying: { title: "Take On Me", artist: "a-ha" },
      nextPlaying: { title: "Sweet Dreams", artist: "Eurythmics" } },
    ["Take On Me", "a-ha", "Als Nächstes: Eurythmics \u2013 Sweet Dreams"]],
    ["next titled Unknown", { name: "R", nowPlaying: { title: "T", artist: "A" },
      nextPlaying: { title: "Unknown", artist: "Unknown" } }, ["T", "A", ""]],
    ["no next song", { name: "R", nowPlaying: { title: "T", artist: "A" }, nextPlaying: null }, ["T", "A", ""]],
    ["nothing on air: the name, no artist", { name: "Teil 1", nowPlaying: null,
      nextPlaying: { title: "Szene 1", artist: "Testband" } }, ["Teil 1", "", "Als Nächstes: Testband \u2013 Szene 1"]],
    ["markup stays text", { name: "R", nowPlaying: { title: "<b>Bold</b>", artist: "<img src=x onerror=alert(1)>" },
      nextPlaying: null }, ["<b>Bold</b>", "<img src=x onerror=alert(1)>", ""]],
  ];
  for (const [name, channel, expected] of cases) {
    page.ui.updateMetadataUI(channel);
    assert.deepEqual(["current-title", "current-artist", "next-track-text"].map(page.text), expected, name);
  }
  assert.equal(page.byId("current-artist").children.length, 0);
  page.ui.updateMetadataUI(null);
  assert.equal(page.text("current-title"), "<b>Bold</b>", "nothing changes without a channel");
});

// Gives the title and its line the widths that a layout would.
function setWidths(page, scrollWidth, lineWidth) {
  const title = page.byId("current-title");
  Object.defineProperty(title, "scrollWidth", { configurable: true, value: scrollWidth });
  Object.defineProperty(title.parentElement, "clientWidth", { configurable: true, value: lineWidth });
  return title;
}

test("checkMarquee scrolls only a title wider than its line, by its overflow plus 50 px", () => {
  const page = screenPage();
  const cases = [
    [520, 300, "-270px"],
    [301, 300, "-51px"],
    [300, 300, null],
    [120, 300, null],
  ];
  for (const [scrollWidth, lineWidth, dist] of cases) {
    const title = setWidths(page, scrollWidth, lineWidth);
    page.ui.checkMarquee(title);
    const name = `${scrollWidth} in ${lineWidth}`;
    assert.equal(title.classList.contains("scrolling-var"), dist !== null, name);
    assert.equal(title.style.getPropertyValue("--scroll-dist") || null, dist, name);
  }
});

test("a new title is measured at the next frame and 500 ms later; the same title is not", async () => {
  const page = screenPage();
  const measured = [];
  page.ui.checkMarquee = (element) => measured.push([page.clock.now, element.id]);
  const start = page.clock.now;
  page.ui.updateMetadataUI({ name: "R", nowPlaying: { title: "A very long title indeed", artist: "X" } });
  await page.tick(600);
  assert.deepEqual(measured.map(([at, id]) => [at - start, id]), [[16, "current-title"], [500, "current-title"]]);
  page.ui.updateMetadataUI({ name: "R", nowPlaying: { title: "A very long title indeed", artist: "Y" } });
  await page.tick(600);
  assert.equal(measured.length, 2);
});

test("a change from a long to a short title stops the scrolling", async () => {
  const page = screenPage();
  setWidths(page, 900, 300);
  page.ui.updateMetadataUI({ name: "R", nowPlaying: { title: "Long", artist: "" } });
  await page.tick(16);
  assert.ok(page.byId("current-title").classList.contains("scrolling-var"));
  setWidths(page, 100, 300);
  page.ui.updateMetadataUI({ name: "R", nowPlaying: { title: "Short", artist: "" } });
  await page.tick(16);
  assert.ok(!page.byId("current-title").classList.contains("scrolling-var"));
  assert.equal(page.byId("current-title").style.getPropertyValue("--scroll-dist"), "");
});

test("updateTunerUI: play button, body state and preview for here, elsewhere and nothing playing", () => {
  const page = screenPage();
  const tuned = (isPlaying, nowPlaying = { title: "Take On Me", artist: "a-ha" }) =>
    ({ id: 4, shortName: "80s", isPlaying, nowPlaying });
  const other = { id: 2, shortName: "Radio", isPlaying: true };
  const cases = [
    ["nothing plays", tuned(false), null, "Play", [], ""],
    ["the tuned channel plays", tuned(true), null, "Pause", ["playing", "radio-on"], ""],
    ["the tuned channel plays, named as playing", tuned(true), tuned(true), "Pause", ["playing", "radio-on"], ""],
    ["another channel plays", tuned(false), other, "Zu 80s wechseln", ["tuned-elsewhere", "radio-on"],
      "Jetzt: a-ha \u2013 Take On Me"],
    ["another plays, nothing on air here", tuned(false, null), other, "Zu 80s wechseln",
      ["tuned-elsewhere", "radio-on"], ""],
  ];
  for (const [name, tunedChannel, playing, label, classes, preview] of cases) {
    page.ui.updateTunerUI(tunedChannel, playing);
    const here = label === "Pause";
    assert.equal(page.byId("icon-play").classList.contains("hidden"), here, name);
    assert.equal(page.byId("icon-pause").classList.contains("hidden"), !here, name);
    assert.equal(page.byId("play-pause-btn").getAttribute("aria-label"), label, name);
    const state = ["playing", "tuned-elsewhere", "radio-on"].filter((c) => page.document.body.classList.contains(c));
    assert.deepEqual(state, classes, name);
    assert.equal(page.text("tuner-preview"), preview, name);
  }
  page.ui.updateTunerUI(null, other);
  assert.equal(page.byId("play-pause-btn").getAttribute("aria-label"), "Zu 80s wechseln", "no tuned channel: nothing");
});

test("status pill: each message shows at once; the pill hides 3000 ms after the latest", async () => {
  const page = screenPage();
  const pill = page.byId("status-pill");
  const state = () => [pill.textContent, pill.classList.contains("visible"), pill.classList.contains("hidden")];
  assert.deepEqual(state(), ["Ready", false, true]);
  for (const [wait, message] of [[0, "Connecting..."], [400, "Buffering..."], [500, "Stream Error"]]) {
    await page.tick(wait);
    page.ui.showStatus(message);
    assert.deepEqual(state(), [message, true, false], message);
  }
  await page.tick(2999);
  assert.deepEqual(state(), ["Stream Error", true, false], "the first two timers do not cut the third short");
  await page.tick(1);
  assert.deepEqual(state(), ["Stream Error", false, true]);
});

test("keepStatus shows a standing message again or keeps it on, but never over another message", async () => {
  const cases = [
    // [what the pill shows first, ms later, the pill after keepStatus("Buffering...")]
    ["nothing", null, 0, "Buffering..."],
    ["another message gone out", "Like not saved", 3000, "Buffering..."],
    ["another message still on", "Like not saved", 2999, "Like not saved"],
  ];
  for (const [name, first, wait, expected] of cases) {
    const page = screenPage();
    const pill = page.byId("status-pill");
    if (first) page.ui.showStatus(first);
    await page.tick(wait);
    page.ui.keepStatus("Buffering...");
    assert.equal(pill.classList.contains("visible") ? pill.textContent : null, expected, name);
  }
  // kept on: each call gives the same message another 3000 ms
  const page = screenPage();
  const pill = page.byId("status-pill");
  page.ui.showStatus("Buffering...");
  await page.tick(2000);
  page.ui.keepStatus("Buffering...");
  await page.tick(2999);
  assert.ok(pill.classList.contains("visible"));
  await page.tick(1);
  assert.ok(pill.classList.contains("hidden"));
});

test("the picture list: cover first, each further picture followed by the cover", () => {
  const page = screenPage();
  const list = page.eval("MediaAreaUI.pictureList");
  const [P, A, B, C] = ["https://m/p.jpg", "https://m/a.jpg", "https://m/b.jpg", "https://m/c.jpg"];
  const cases = [
    ["cover and one artist picture", { album_cover: P, artist_images: [A] }, [P, A]],
    ["three secondaries", { album_cover: P, artist_images: [A, B], artist_image: C }, [P, A, P, B, P, C, P]],
    ["two secondaries", { album_cover: P, album_images: [A, B] }, [P, A, P, B, P]],
    ["order: artist pictures, artist picture, album pictures",
      { album_cover: P, artist_images: [B], artist_image: A, album_images: [C] }, [P, B, P, A, P, C, P]],
    ["repeats kept at their first place", { album_cover: P, artist_images: [A, B], album_images: [A, "", null] },
      [P, A, P, B, P]],
    ["the cover as its only artist picture", { album_cover: P, artist_image: P }, [P, P]],
    ["only secondaries", { artist_images: [A], album_images: [B] }, [A, B]],
    ["only the cover", { album_cover: P, artist_images: [], album_images: [] }, [P]],
    ["nothing", { artist_images: [], artist_banners: [A] }, []],
    ["lists that are not lists", { album_cover: P, artist_images: "nope", album_images: { 0: A } }, [P]],
  ];
  for (const [name, data, expected] of cases) assert.deepEqual([...list(data)], expected, name);
});

// The two layers in order [front, back] by their class, with their sources.
function layers(page) {
  return ["art-layer-front", "art-layer-back"].map((id) => {
    const layer = page.byId(id);
    return [layer.getAttribute("src"), layer.classList.contains("active")];
  });
}

test("setImage crossfades: the back layer takes the picture and the active class, then the layers swap", async () => {
  const page = screenPage();
  page.window.imageCache = null;
  const shown = page.area.setImage("https://m/one.jpg");
  await page.tick(19);
  assert.deepEqual(layers(page), [[ICON, true], [ICON, false]], "the old picture stays until the new one loaded");
  await page.tick(1);
  assert.equal(await shown, true);
  assert.deepEqual(layers(page), [[ICON, false], ["https://m/one.jpg", true]]);
  assert.equal(page.area.currentUrl, "https://m/one.jpg");
  assert.equal(page.area.frontLayer.id, "art-layer-back");

  const second = page.area.setImage("https://m/two.jpg");
  await page.tick(20);
  assert.equal(await second, true);
  assert.deepEqual(layers(page), [["https://m/two.jpg", true], ["https://m/one.jpg", false]]);

  const made = page.pictures.made.length;
  const again = page.area.setImage("https://m/two.jpg");
  await page.tick(20);
  assert.equal(await again, true);
  assert.equal(page.pictures.made.length, made, "the address shown costs nothing");
  assert.deepEqual(layers(page), [["https://m/two.jpg", true], ["https://m/one.jpg", false]]);
  assert.equal(page.document.querySelectorAll(".art-layer.active").length, 1);
});

test("setImage through the image cache: the cache's address is loaded, a cache failure loads directly", async () => {
  const page = screenPage();
  const asked = [];
  const held = [];
  page.window.imageCache = { get: async (url) => {
    asked.push(url);
    if (url.includes("broken")) throw new Error("cache broken");
    return url.startsWith("https://") ? "blob:http://app.localhost/cached-" + url.slice(-5) : url;
  }, holdWhile: (address, work) => {
    held.push(address);
    return work;
  } };
  const cases = [
    ["https://m/1.jpg", "blob:http://app.localhost/cached-1.jpg", []],
    ["https://m/broken.jpg", "https://m/broken.jpg", ["[MediaAreaUI] Cache failed, using direct URL"]],
    ["am/a1/c00001.jpg", "am/a1/c00001.jpg", []],
    ["assets/logo.webp", "assets/logo.webp", []],
  ];
  for (const [url, loaded, warnings] of cases) {
    const before = page.logged("warn").length;
    const shown = page.area.setImage(url);
    await page.tick(20);
    assert.equal(await shown, true, url);
    assert.equal(page.area.frontLayer.getAttribute("src"), loaded, url);
    assert.equal(page.area.currentUrl, url, "currentUrl is the address as requested");
    assert.deepEqual(page.logged("warn").slice(before), warnings, url);
  }
  assert.deepEqual(asked, ["https://m/1.jpg", "https://m/broken.jpg", "am/a1/c00001.jpg"],
    "only the page's assets skip the cache");
  assert.deepEqual(held, ["blob:http://app.localhost/cached-1.jpg"], "the cache's address is held while it loads");
});

test("setImage: a picture that fails falls back to the icon; the icon failing ends it", async () => {
  const page = screenPage();
  page.window.imageCache = null;
  page.area.setImage("https://m/one.jpg");
  await page.tick(20);
  page.pictures.rule = (address) => ({ ok: !address.includes("gone"), after: 10 });
  const shown = page.area.setImage("https://m/gone.jpg");
  await page.tick(10);
  assert.equal(await shown, false);
  assert.deepEqual(page.logged("warn"), ["[MediaAreaUI] Failed to load: https://m/gone.jpg"]);
  await page.tick(10);
  assert.equal(page.area.currentUrl, ICON);
  assert.equal(page.area.frontLayer.getAttribute("src"), ICON);

  page.pictures.rule = () => ({ ok: false, after: 10 });
  page.area.currentUrl = "https://m/other.jpg";
  page.area.setImage("");
  await page.tick(100);
  assert.deepEqual(page.logged("warn").slice(1), ["[MediaAreaUI] Failed to load: assets/icon.webp"]);
  assert.equal(page.pictures.addresses().filter((address) => address === ICON).length, 2, "no retry of the icon");
});

test("setImage gives up after 5000 ms; a late load still swaps unless a newer picture was asked for", async () => {
  const page = screenPage();
  page.window.imageCache = null;
  page.pictures.rule = () => "hold";
  let result = null;
  page.area.setImage("https://m/slow.jpg").then((value) => { result = value; });
  await page.tick(4999);
  assert.equal(result, null);
  await page.tick(1);
  assert.equal(result, false);
  page.pictures.release("https://m/slow.jpg");
  await page.tick(0);
  assert.equal(page.area.currentUrl, "https://m/slow.jpg", "a load that completes later still swaps");

  page.area.setImage("https://m/older.jpg");
  page.area.setImage("https://m/newer.jpg");
  page.pictures.release("https://m/newer.jpg");
  await page.tick(0);
  page.pictures.release("https://m/older.jpg");
  await page.tick(0);
  assert.equal(page.area.currentUrl, "https://m/newer.jpg");
  assert.equal(page.area.frontLayer.getAttribute("src"), "https://m/newer.jpg");
  assert.equal(page.document.querySelectorAll(".art-layer.active").length, 1);
});

test("setImageDirect puts one picture on both layers without a fade", () => {
  const page = screenPage();
  page.area.setImageDirect("blob:http://app.localhost/7");
  assert.deepEqual(layers(page), [["blob:http://app.localhost/7", true], ["blob:http://app.localhost/7", false]]);
  assert.equal(page.area.currentUrl, "blob:http://app.localhost/7");
  page.area.setImageDirect("");
  assert.deepEqual(layers(page), [[ICON, true], [ICON, false]]);
  assert.equal(page.pictures.made.length, 0, "nothing is loaded first");
});

test("without layer images setImage reports them missing and resolves false", async () => {
  const page = screenPage();
  page.window.imageCache = null;
  for (const id of ["art-layer-front", "art-layer-back"]) page.byId(id).remove();
  const area = page.eval("new MediaAreaUI()");
  assert.equal(await area.setImage("https://m/x.jpg"), false);
  assert.deepEqual(page.logged("warn"), ["[MediaAreaUI] Image layers not found!"]);
  area.setImageDirect("https://m/x.jpg");
  area.update({ album_cover: "https://m/x.jpg", band_info: "<p>x</p>" });
  area.toggleInfoMode();
});

test("update: a slideshow every 8 s for several pictures, the bright border, the band text", async () => {
  const page = screenPage();
  page.window.imageCache = null;
  const container = page.byId("art-container");
  const [P, A] = ["https://m/p.jpg", "https://m/a.jpg"];
  page.area.update({ album_cover: P, artist_images: [A] });
  assert.match(page.logged("log", "[MediaAreaUI] Images")[0], /^\[MediaAreaUI\] Images: 2, Primary: https:\/\/m\/p\.jpg$/);
  const seen = [];
  for (let i = 0; i < 4; i += 1) {
    await page.tick(i === 0 ? 20 : 8000);
    seen.push(page.area.currentUrl);
  }
  assert.deepEqual(seen, [P, A, P, A]);
  assert.ok(container.classList.contains("music-server-active"));
  assert.equal(page.text("info-content"), "No information available.");

  page.area.update({ album_cover: A, band_info: "<p>Die Band</p>" });
  assert.equal(page.area.slideshowTimer, null, "one picture: no slideshow");
  assert.ok(container.classList.contains("music-server-active"), "a band text alone gives the border");
  assert.equal(page.byId("info-content").innerHTML, "<p>Die Band</p>");

  page.area.update({ album_cover: A });
  assert.ok(!container.classList.contains("music-server-active"));

  page.area.update(null);
  await page.tick(20);
  assert.deepEqual(page.logged("log", "[MediaAreaUI] No data"), ["[MediaAreaUI] No data, showing fallback"]);
  assert.equal(page.area.currentUrl, ICON);
  assert.equal(page.text("info-content"), "No information available.");
  assert.ok(!container.classList.contains("music-server-active"));
  const at = page.area.currentUrl;
  await page.tick(16000);
  assert.equal(page.area.currentUrl, at, "the old slideshow has stopped");
  assert.equal(page.clock.pending().filter((timer) => timer.every).length, 0);
});

test("the info overlay keeps its open state across songs; its content follows the song", () => {
  const page = screenPage();
  const overlay = page.byId("info-overlay");
  page.area.toggleInfoMode();
  assert.ok(!overlay.classList.contains("hidden"));
  page.area.update({ album_cover: ICON, band_info: "<h3>Neu</h3><script>alert(1)</script>" });
  assert.ok(!overlay.classList.contains("hidden"));
  assert.equal(page.byId("info-content").innerHTML, "<h3>Neu</h3>alert(1)");
  page.area.toggleInfoMode();
  assert.ok(overlay.classList.contains("hidden"));
});
