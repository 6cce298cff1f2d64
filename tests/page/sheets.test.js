"use strict";
// The history sheet and the band sheet, filled for the shown channel.
// Local times are checked in a zone half an hour off UTC, so that UTC hours or minutes show.
process.env.TZ = "Asia/Kolkata";
const test = require("node:test");
const assert = require("node:assert/strict");
const { appPage } = require("./app-page");

// A page whose shown channel is `channel` (a plain record of the Channel interface).
function sheetPage(channel) {
  const page = appPage();
  page.shown = channel;
  page.set("hub", { get shown() { return page.shown; } });
  page.byId = (id) => page.document.getElementById(id);
  return page;
}

// Local unix seconds of a time of day on the test day.
const localTime = (hours, minutes) => new Date(2026, 0, 15, hours, minutes, 30).getTime() / 1000;

function rows(page) {
  return [...page.byId("history-list").children].map((row) => ({
    classes: row.className,
    picture: row.querySelector("img").getAttribute("src"),
    title: row.querySelector(".history-title").textContent,
    artist: row.querySelector(".history-artist").textContent,
    label: row.querySelector(".history-time") ? row.querySelector(".history-time").textContent : null,
  }));
}

test("history rows: up next, now with live bars, then the history with local HH:MM times", () => {
  const page = sheetPage({
    id: 4, name: "ZENTROVA 80s", shortName: "80s",
    nextPlaying: { title: "Sweet Dreams", artist: "Eurythmics", art: "https://r/next.jpg" },
    nowPlaying: { title: "Take On Me", artist: "a-ha", art: null },
    history: [
      { title: "Morning", artist: "Early", art: "https://r/m.jpg", played_at: localTime(9, 5) },
      { title: "Midnight", artist: "Late", played_at: localTime(0, 0) },
      { title: "Undated", artist: "Nobody" },
      { played_at: localTime(23, 59) },
    ],
  });
  page.eval("renderHistoryList()");
  assert.deepEqual(rows(page), [
    { classes: "history-item is-next", picture: "https://r/next.jpg", title: "Sweet Dreams", artist: "Eurythmics",
      label: "Up next" },
    { classes: "history-item is-now", picture: "assets/icon.webp", title: "Take On Me", artist: "a-ha", label: "Now" },
    { classes: "history-item", picture: "https://r/m.jpg", title: "Morning", artist: "Early", label: "09:05" },
    { classes: "history-item", picture: "assets/icon.webp", title: "Midnight", artist: "Late", label: "00:00" },
    { classes: "history-item", picture: "assets/icon.webp", title: "Undated", artist: "Nobody", label: null },
    { classes: "history-item", picture: "assets/icon.webp", title: "Unknown", artist: "Unknown", label: "23:59" },
  ]);
  const bars = page.document.querySelector(".is-now .history-time .history-live");
  assert.equal(bars.querySelectorAll("i").length, 3);
  assert.equal(page.byId("history-station").innerHTML, '80<span class="lc">s</span>');
  for (const img of page.byId("history-list").querySelectorAll("img")) {
    assert.deepEqual([img.alt, img.getAttribute("loading")], ["", "lazy"]);
  }
});

test("history rows: no up-next row for Unknown or none; song texts and pictures are escaped", () => {
  const hostile = '<img src=x onerror="alert(1)">';
  const page = sheetPage({
    id: 2, name: "Station <b>X</b>", shortName: "",
    nextPlaying: { title: "Unknown", artist: "Unknown" },
    nowPlaying: { title: hostile, artist: "Tom & Jerry's", art: 'x" onerror="alert(2)' },
    history: [],
  });
  page.eval("renderHistoryList()");
  assert.deepEqual(rows(page), [{ classes: "history-item is-now", picture: 'x" onerror="alert(2)', title: hostile,
    artist: "Tom & Jerry's", label: "Now" }]);
  const list = page.byId("history-list");
  assert.equal(list.querySelectorAll("[onerror]").length, 0);
  assert.equal(list.querySelectorAll("img").length, 1);
  assert.equal(page.byId("history-station").textContent, "Station <b>X</b>", "the name when there is no short name");

  page.shown = { id: 3, name: "Empty", nowPlaying: null, nextPlaying: null, history: [] };
  page.eval("renderHistoryList()");
  assert.deepEqual(rows(page), [], "the rows replace the list's content");
  page.shown = null;
  page.eval("renderHistoryList()");
  assert.equal(page.byId("history-station").textContent, "Empty", "without a shown channel nothing happens");
});

test("history sheet: a refresh with the same name and rows keeps them; a change or an emptied list writes them", () => {
  const channel = {
    id: 4, name: "ZENTROVA 80s", shortName: "80s",
    nextPlaying: { title: "Sweet Dreams", artist: "Eurythmics", art: "https://r/next.jpg" },
    nowPlaying: { title: "Take On Me", artist: "a-ha", art: "https://r/now.jpg" },
    history: [{ title: "Morning", artist: "Early", art: "https://r/m.jpg", played_at: localTime(9, 5) }],
  };
  const page = sheetPage(channel);
  const list = page.byId("history-list");
  page.eval("renderHistoryList()");
  const before = [...list.children];
  const label = page.byId("history-station").firstChild;
  assert.equal(before.length, 3);
  page.shown = { ...channel, history: channel.history.map((entry) => ({ ...entry })) };
  page.eval("renderHistoryList()");
  assert.ok([...list.children].every((row, i) => row === before[i]), "the same rows, the same elements");
  assert.equal(page.byId("history-station").firstChild, label, "the same name, not written again");

  page.shown = { ...channel, nowPlaying: { title: "The Sun Always Shines on TV", artist: "a-ha" },
    history: [{ ...channel.nowPlaying, played_at: localTime(9, 9) }, ...channel.history] };
  page.eval("renderHistoryList()");
  assert.deepEqual(rows(page).map((row) => row.title), ["Sweet Dreams", "The Sun Always Shines on TV", "Take On Me",
    "Morning"]);
  assert.ok(!before.includes(list.children[0]), "changed rows are written anew");
  page.shown = { ...page.shown, shortName: "Achtziger" };
  page.eval("renderHistoryList()");
  assert.equal(page.byId("history-station").textContent, "Achtziger", "a new name is written");

  list.replaceChildren();
  page.eval("renderHistoryList()");
  assert.equal(list.children.length, 4, "an emptied list is filled again");
});

// A channel whose info() the test answers.
function bandChannel(id, info) {
  return { id, name: "C" + id, info: typeof info === "function" ? info : async () => info };
}

function bandSheet(page) {
  const hero = page.byId("band-hero");
  return {
    eyebrow: page.byId("band-sheet-eyebrow").textContent,
    name: page.byId("band-sheet-name").textContent,
    hasImage: hero.dataset.hasImage,
    kind: hero.dataset.kind,
    hero: page.byId("band-hero-img").getAttribute("src"),
    gallery: [...page.byId("band-gallery").children].map((img) => img.getAttribute("src")),
    body: page.byId("band-sheet-body").innerHTML,
  };
}

test("renderBandInfo fills the band sheet from the shown channel's info", async () => {
  const cases = [
    ["photo with gallery and text", {
      eyebrow: "Bandinfo", name: "a-ha", hero: "https://m/hero.jpg", heroKind: "photo",
      gallery: ["https://m/g1.jpg", "https://m/g2.jpg"], html: '<h3>Bio</h3><p onclick="x()">Norway</p>', empty: "-",
    }, { eyebrow: "Bandinfo", name: "a-ha", hasImage: "true", kind: "photo", hero: "https://m/hero.jpg",
      gallery: ["https://m/g1.jpg", "https://m/g2.jpg"], body: "<h3>Bio</h3><p>Norway</p>" }],
    ["banner, no text", { eyebrow: "Bandinfo", name: "B", hero: "https://m/banner.png", heroKind: "banner",
      gallery: [], html: "", empty: "Zu dieser Band haben wir noch keine Infos." },
    { eyebrow: "Bandinfo", name: "B", hasImage: "true", kind: "banner", hero: "https://m/banner.png", gallery: [],
      body: "Zu dieser Band haben wir noch keine Infos." }],
    ["nothing at all", null, { eyebrow: "", name: "", hasImage: "false", kind: "photo", hero: "", gallery: [],
      body: "" }],
    ["a failing info", () => Promise.reject(new Error("down")), { eyebrow: "", name: "", hasImage: "false",
      kind: "photo", hero: "", gallery: [], body: "" }],
    ["an empty text that is markup stays text", { html: "", empty: "<b>nichts</b>" }, { eyebrow: "", name: "",
      hasImage: "false", kind: "photo", hero: "", gallery: [], body: "&lt;b&gt;nichts&lt;/b&gt;" }],
  ];
  for (const [name, info, expected] of cases) {
    const page = sheetPage(bandChannel(1, info));
    await page.eval("renderBandInfo()");
    assert.deepEqual(bandSheet(page), expected, name);
  }
});

test("renderBandInfo: the hero is not reloaded, gallery pictures load lazily and drop out when they fail", async () => {
  const info = { hero: "https://m/hero.jpg", gallery: ["https://m/g1.jpg", "https://m/gone.jpg"], html: "" };
  const page = sheetPage(bandChannel(1, info));
  await page.eval("renderBandInfo()");
  const hero = page.byId("band-hero-img");
  const sets = [];
  const setAttribute = hero.setAttribute.bind(hero);
  hero.setAttribute = (name, value) => {
    sets.push([name, value]);
    setAttribute(name, value);
  };
  await page.eval("renderBandInfo()");
  assert.deepEqual(sets, [], "the same picture is not set again");
  const gallery = [...page.byId("band-gallery").children];
  assert.deepEqual(gallery.map((img) => [img.alt, img.getAttribute("loading")]), [["", "lazy"], ["", "lazy"]]);
  gallery[1].dispatchEvent(new page.window.Event("error"));
  assert.deepEqual([...page.byId("band-gallery").children].map((img) => img.getAttribute("src")), ["https://m/g1.jpg"]);
});

test("renderBandInfo drops a result for a channel that is no longer shown", async () => {
  let answer = null;
  const first = bandChannel(1, () => new Promise((resolve) => { answer = resolve; }));
  const page = sheetPage(first);
  const slow = page.eval("renderBandInfo()");
  page.shown = bandChannel(2, { name: "Zweiter", html: "<p>zwei</p>" });
  await page.eval("renderBandInfo()");
  answer({ name: "Erster", html: "<p>eins</p>" });
  await slow;
  assert.equal(bandSheet(page).name, "Zweiter");
  assert.equal(bandSheet(page).body, "<p>zwei</p>");
});
