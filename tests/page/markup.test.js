"use strict";
// The markup of index.html: every element of the screen and the sheets with its id, classes,
// initial text and attributes, in document order.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { JSDOM } = require("jsdom");
const { WWW } = require("./harness");

const ICON = "assets/icon.webp";

// id, then what the element holds: tag, classes, absent classes, text (trimmed), text start,
// attributes and the label of an action button.
const ELEMENTS = [
  ["bg-art-frame", { classes: ["bg-art-frame"] }],
  ["bg-art", { classes: ["bg-art"], text: "" }],
  ["splash-screen", { classes: ["splash-screen"] }],
  ["splash-content", {}],
  ["splash-loader", { text: "" }],
  ["splash-text", { text: "Loading..." }],
  ["app-header", {}],
  ["header-top-row", {}],
  ["version-text", { classes: ["header-text"], starts: "v.2.11.261015" }],
  ["status-azura", { classes: ["status-dot", "status-ok"], attrs: { title: "AzuraCast" } }],
  ["status-music", { classes: ["status-dot", "status-ok"], attrs: { title: "Music Server" } }],
  ["info-btn", { tag: "BUTTON", classes: ["info-btn"], text: "i", attrs: { "aria-label": "Info" } }],
  ["logo-container", {}],
  ["main", { tag: "MAIN" }],
  ["hero-section", {}],
  ["art-container", { classes: ["art-container"] }],
  ["art-layer-back", { tag: "IMG", classes: ["art-layer"], absent: ["active"], attrs: { src: ICON, alt: "Album Art Back" } }],
  ["art-layer-front", { tag: "IMG", classes: ["art-layer", "active"], attrs: { src: ICON, alt: "Album Art Front" } }],
  ["info-overlay", { classes: ["art-info-overlay", "hidden"] }],
  ["info-content", { classes: ["info-content"], text: "" }],
  ["now-text", {}],
  ["now-title", {}],
  ["current-title", { tag: "SPAN", text: "ZENTROVA" }],
  ["now-artist-row", {}],
  ["current-artist", { tag: "SPAN", classes: ["now-artist"], text: "Radio" }],
  ["band-info-btn", { tag: "BUTTON", classes: ["band-info-btn"], text: "i", attrs: { "aria-label": "Bandinfo" } }],
  ["next-track-text", { classes: ["now-next"], text: "" }],
  ["actions-row", {}],
  ["like-btn", { tag: "BUTTON", classes: ["action-btn", "like-btn"], label: "Gefällt mir",
    attrs: { "aria-label": "Gefällt mir", "aria-pressed": "false", disabled: null } }],
  ["history-toggle-btn", { tag: "BUTTON", classes: ["action-btn"], label: "Playlist" }],
  ["eq-btn", { tag: "BUTTON", classes: ["action-btn"], label: "Equalizer" }],
  ["status-pill", { classes: ["status-pill", "hidden"], text: "Ready" }],
  ["tuner", { classes: ["tuner"] }],
  ["tuner-readout", { classes: ["tuner-readout"] }],
  ["play-pause-btn", { tag: "BUTTON", classes: ["tuner-play"], attrs: { "aria-label": "Play" } }],
  ["icon-play", { tag: "svg", absent: ["hidden"] }],
  ["icon-pause", { tag: "svg", classes: ["hidden"] }],
  ["tuner-freqbox", { classes: ["tuner-freqbox"] }],
  ["tuner-freq", { tag: "SPAN", text: "88,6" }],
  ["tuner-preview", { tag: "SPAN", classes: ["tuner-preview"], text: "" }],
  ["tuner-station", { tag: "SPAN", text: "Radio" }],
  ["tuner-live", { text: "live" }],
  ["tuner-peek", { attrs: { "aria-hidden": "true" } }],
  ["peek-cover", { tag: "IMG", attrs: { src: ICON } }],
  ["peek-station", {}],
  ["peek-text", {}],
  ["peek-title", {}],
  ["peek-artist", {}],
  ["equalizer-container", { classes: ["tuner-bars"], text: "" }],
  ["tuner-dialwrap", { classes: ["tuner-dialwrap"] }],
  ["tuner-scale", { classes: ["tuner-scale"], text: "" }],
  ["tuner-wheel", { classes: ["tuner-wheel"], attrs: { role: "slider", "aria-label": "Sender einstellen" } }],
  ["tuner-wheel-shade", { classes: ["tuner-wheel-shade"] }],
  ["tuner-wheel-grip", { classes: ["tuner-wheel-grip"] }],
  ["history-overlay", { classes: ["hidden"] }],
  ["history-backdrop", { classes: ["history-backdrop"] }],
  ["history-handle", { classes: ["history-handle"] }],
  ["history-header", { classes: ["history-header"] }],
  ["history-heading", { classes: ["history-heading"] }],
  ["history-station", { classes: ["history-station"], text: "Radio" }],
  ["history-close-btn", { tag: "BUTTON", text: "×", attrs: { "aria-label": "Close" } }],
  ["history-list", { text: "" }],
  ["eq-overlay", { classes: ["sheet-overlay", "hidden"] }],
  ["eq-backdrop", { classes: ["history-backdrop"] }],
  ["eq-close-btn", { tag: "BUTTON", classes: ["sheet-close-btn"], text: "×", attrs: { "aria-label": "Close" } }],
  ["eq-presets", { text: "" }],
  ["eq-bands", { text: "" }],
  ["band-overlay", { classes: ["sheet-overlay", "hidden"] }],
  ["band-backdrop", {}],
  ["band-sheet-eyebrow", { text: "Bandinfo" }],
  ["band-sheet-name", { text: "" }],
  ["band-close-btn", { tag: "BUTTON", text: "×", attrs: { "aria-label": "Close" } }],
  ["band-scroll", {}],
  ["band-hero", { classes: ["band-hero"], attrs: { "data-has-image": "false" } }],
  ["band-hero-img", { tag: "IMG", attrs: { src: "", alt: "" } }],
  ["band-gallery", { classes: ["band-gallery"], text: "" }],
  ["band-sheet-body", { classes: ["band-body"], text: "" }],
  ["info-sheet-overlay", { classes: ["hidden"] }],
  ["info-sheet-backdrop", {}],
  ["info-close-btn", { tag: "BUTTON", text: "×", attrs: { "aria-label": "Close" } }],
  ["info-links", { text: "" }],
  ["info-version", { classes: ["info-version"], text: "" }],
  ["debug-console", { classes: ["hidden"], starts: "DEBUG LOGS (v2.11.261015)" }],
  ["debug-close-btn", { tag: "BUTTON", text: "CLOSE" }],
  ["debug-logs", { text: "" }],
];

function loadPage() {
  return new JSDOM(fs.readFileSync(path.join(WWW, "index.html"), "utf8")).window.document;
}

test("the head: German, UTF-8, the title and the stylesheet", () => {
  const document = loadPage();
  assert.equal(document.documentElement.lang, "de");
  assert.equal(document.querySelector("meta[charset]").getAttribute("charset").toLowerCase(), "utf-8");
  assert.equal(document.title, "Zentrova Radio");
  assert.deepEqual([...document.querySelectorAll("link[rel=stylesheet]")].map((link) => link.getAttribute("href")),
    ["styles.css"]);
});

test("every element of the screen and the sheets is there once, in document order, as the table says", () => {
  const document = loadPage();
  const wanted = ELEMENTS.map(([id]) => id);
  const inDocument = [...document.querySelectorAll("[id]")].map((element) => element.id)
    .filter((id) => wanted.includes(id));
  assert.deepEqual(inDocument, wanted, "each once, in this order");
  for (const [id, spec] of ELEMENTS) {
    const element = document.getElementById(id);
    if (spec.tag) assert.equal(element.tagName, spec.tag, id);
    for (const name of spec.classes || []) assert.ok(element.classList.contains(name), `${id} has class ${name}`);
    for (const name of spec.absent || []) assert.ok(!element.classList.contains(name), `${id} lacks class ${name}`);
    if ("text" in spec) assert.equal(element.textContent.trim(), spec.text, `${id} text`);
    if (spec.starts) assert.ok(element.textContent.trim().startsWith(spec.starts), `${id} text`);
    for (const [name, value] of Object.entries(spec.attrs || {})) {
      assert.equal(element.getAttribute(name), value, `${id} ${name}`);
    }
    if (spec.label) {
      assert.equal(element.querySelector(".action-ic + .action-label").textContent, spec.label, `${id} label`);
      assert.equal(element.querySelector(".action-ic svg").getAttribute("viewBox"), "0 0 24 24", `${id} icon`);
    }
  }
});

// The stylesheet lays the header, the logo bar, the main area and the tuner panel out as the
// rows of the body, in this order; the art's frame spans the first three.
test("the body holds the art in its frame, the page's parts in order and the sheets", () => {
  const document = loadPage();
  assert.deepEqual([...document.body.children].filter((element) => element.tagName !== "SCRIPT").map((element) => element.id),
    ["bg-art-frame", "splash-screen", "app-header", "logo-container", "main", "tuner", "history-overlay", "eq-overlay",
      "band-overlay", "info-sheet-overlay", "update-overlay", "debug-console"]);
  assert.deepEqual([...document.getElementById("bg-art-frame").children].map((element) => element.id), ["bg-art"]);
});

test("the header texts, the logos, the tuner lines and the level bars", () => {
  const document = loadPage();
  const texts = [...document.querySelectorAll("#header-top-row > .header-text")];
  assert.equal(texts.length, 2);
  assert.equal(texts[0].textContent, "Streaming live from Corvenna...");
  assert.equal(texts[1].id, "version-text");
  const dots = [...document.querySelectorAll("#version-text > *")].map((element) => element.id);
  assert.deepEqual(dots, ["status-azura", "status-music", "info-btn"]);
  const logos = [...document.querySelectorAll("img[src='assets/logo.webp']")]
    .map((img) => [img.className, img.alt, img.closest("[id]").id]);
  assert.deepEqual(logos, [["splash-logo", "Zentrova", "splash-content"], ["logo", "Logo", "logo-container"]]);
  assert.equal(document.querySelector("main").lastElementChild.id, "status-pill");

  const freqLine = document.getElementById("tuner-freq").parentElement;
  assert.ok(freqLine.classList.contains("tuner-freq"));
  assert.deepEqual([...freqLine.children].map((c) => c.id || c.tagName), ["tuner-freq", "SMALL", "tuner-preview"]);
  assert.equal(freqLine.querySelector("small").textContent, "MHz");
  const stationLine = document.getElementById("tuner-station").parentElement;
  assert.ok(stationLine.classList.contains("tuner-station"));
  assert.equal(stationLine.nextElementSibling, null);
  assert.equal(freqLine.nextElementSibling, stationLine, "the name line comes after the frequency line");
  const live = document.getElementById("tuner-live");
  assert.equal(live.firstElementChild.tagName, "B");
  assert.equal(live.firstElementChild.textContent, "");
  assert.deepEqual([...document.getElementById("tuner-peek").children].map((c) => c.id),
    ["peek-cover", "peek-station", "peek-text"]);
  assert.deepEqual([...document.getElementById("peek-text").children].map((c) => c.id), ["peek-title", "peek-artist"]);
  const bars = document.getElementById("equalizer-container");
  assert.deepEqual([...bars.children].map((c) => [c.tagName, c.textContent]), Array(4).fill(["SPAN", ""]));
  assert.equal(document.getElementById("tuner-readout").lastElementChild, bars, "the band switch is appended after it");
  assert.equal(document.getElementById("tuner-dialwrap").nextElementSibling.id, "tuner-wheel");
  assert.equal(document.getElementById("tuner-wheel").children.length, 2);
});

test("the line icons: heart, list with a note, sliders with knobs, play triangle, pause bars", () => {
  const document = loadPage();
  const icon = (selector) => document.querySelector(selector);
  for (const id of ["icon-play", "icon-pause"]) assert.equal(icon("#" + id).getAttribute("viewBox"), "0 0 24 24");
  assert.equal(icon("#icon-play").parentElement.id, "play-pause-btn");
  assert.equal(icon("#icon-pause").parentElement.id, "play-pause-btn");
  assert.equal(icon("#eq-btn svg").querySelectorAll(".knob").length, 3);
  assert.equal(icon("#like-btn svg").querySelectorAll(".knob").length, 0);
  assert.ok(icon("#history-toggle-btn svg circle"), "the note's head");
  for (const svg of document.querySelectorAll("svg")) {
    assert.ok(svg.querySelector("path, circle, rect"), "every icon draws something");
  }
});

// overlay id, eyebrow, heading, aria-label of the sheet.
const SHEETS = [
  ["history-overlay", "Recently played", "Radio", "Recently played"],
  ["eq-overlay", "Klang", "Equalizer", "Equalizer"],
  ["band-overlay", "Bandinfo", "", "Bandinfo"],
  ["info-sheet-overlay", "ZENTROVA Radio", "Info", "Info"],
  ["update-overlay", "Update", "Neue Version ist da", "Update"],
];

test("all sheets share one build: backdrop, sheet with handle, header of eyebrow, heading and close button", () => {
  const document = loadPage();
  for (const [id, eyebrow, heading, label] of SHEETS) {
    const overlay = document.getElementById(id);
    assert.ok(overlay.classList.contains("hidden"), `${id} starts hidden`);
    const [backdrop, sheet, ...rest] = overlay.children;
    assert.deepEqual(rest, [], id);
    assert.ok(backdrop.classList.contains("history-backdrop"), id);
    assert.ok(sheet.classList.contains("history-sheet"), id);
    assert.deepEqual([sheet.getAttribute("role"), sheet.getAttribute("aria-label")], ["dialog", label], id);
    assert.ok(sheet.firstElementChild.classList.contains("history-handle"), id);
    const header = sheet.children[1];
    assert.ok(header.classList.contains("history-header"), id);
    const [titles, close] = header.children;
    assert.deepEqual([...titles.children].map((child) => child.textContent.trim()), [eyebrow, heading], id);
    assert.ok(titles.firstElementChild.classList.contains("history-eyebrow"), id);
    assert.deepEqual([close.tagName, close.textContent, close.getAttribute("aria-label")], ["BUTTON", "×", "Close"], id);
  }
  assert.equal(document.querySelector("#eq-overlay .eq-note").textContent, "Gilt für alle Sender");
  const update = document.getElementById("update-overlay");
  assert.deepEqual([...update.querySelectorAll(".update-actions button")].map((b) => b.textContent),
    ["Jetzt aktualisieren", "Später"]);
  assert.ok(document.getElementById("history-list").parentElement.classList.contains("history-sheet"));
});
