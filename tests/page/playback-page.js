"use strict";
// Pages for the playback, equalizer, channel and tuner tests: the real scripts in their real
// order over a markup fragment of the elements these parts use, with fake media elements, a
// fake Web Audio context, a small clip table of our own in place of the generated one, a
// recording status pill (`statuses` shown, `kept` standing) and a counted screen refresh.
// Start-up never runs by itself.
const { createPage, scriptList } = require("./harness");
const { installMedia } = require("./fakes/media");
const { installWebAudio } = require("./fakes/web-audio");

// Clip table in the generated form: folder to [code, line] pairs.
const AM_FIXTURE = {
  a1: [["4bcfc339", "Er sagt: „Das war knapp.“"], ["0a1b2c3d", "„Noch einmal!“"],
    ["11aa22bb", "„Wer ist da?“"]],
  a2: [["deadbeef", "„Zwei“"], ["cafebabe", "„Eins“"]],
  a3: [["00000001", "„a“"], ["00000002", "„b“"], ["00000003", "„c“"], ["00000004", "„d“"],
    ["00000005", "„e“"], ["00000006", "„f“"], ["00000007", "„g“"], ["00000008", "„h“"],
    ["00000009", "„i“"]],
  a4: [],
};

const TUNER_HTML = `
  <div id="tuner" class="tuner">
    <div class="tuner-readout">
      <button id="play-pause-btn" class="tuner-play" type="button" aria-label="Play"></button>
      <div class="tuner-freqbox">
        <div class="tuner-freq"><span id="tuner-freq">88,6</span><small>MHz</small>
          <span id="tuner-preview" class="tuner-preview"></span></div>
        <div class="tuner-station"><span id="tuner-station">Radio</span></div>
      </div>
      <div id="tuner-peek" class="tuner-peek" aria-hidden="true">
        <img id="peek-cover" src="assets/icon.webp" alt="">
        <span id="peek-station" class="peek-station"></span>
        <div class="peek-text"><div id="peek-title"></div><div id="peek-artist"></div></div>
      </div>
    </div>
    <div class="tuner-dialwrap"><div id="tuner-scale" class="tuner-scale"></div></div>
    <div id="tuner-wheel" class="tuner-wheel" role="slider">
      <div class="tuner-wheel-shade"></div><div class="tuner-wheel-grip"></div>
    </div>
  </div>`;

const EQ_HTML = `
  <button id="eq-btn" class="action-btn" type="button"></button>
  <div id="eq-overlay" class="sheet-overlay hidden">
    <div id="eq-presets"></div>
    <div id="eq-bands"></div>
  </div>`;

const FULL_HTML = `<!DOCTYPE html><html lang="de"><body>
  <main><div class="art-container"></div></main>${EQ_HTML}${TUNER_HTML}</body></html>`;

const STREAM = "https://127.0.0.1:8443/listen";

// A station record as the data layer keeps it.
function stationRecord(id, shortcode, extra = {}) {
  return {
    id,
    name: `ZENTROVA S${id}`,
    shortcode,
    shortName: `S${id}`,
    url: `${STREAM}/${shortcode}/radio.mp3`,
    nowPlaying: { id: `song-${id}`, title: `Title ${id}`, artist: `Artist ${id}`, art: null },
    nextPlaying: { id: `next-${id}`, title: `Next ${id}`, artist: `Artist ${id}`, art: null },
    history: [],
    ...extra,
  };
}

// options: html (markup, default: every fragment), clips (the clip table), webAudio (false for
// a page without Web Audio), storage (localStorage), prefs, url.
function playbackPage(options = {}) {
  const clips = options.clips ?? AM_FIXTURE;
  let media = null;
  let audio = null;
  const page = createPage({
    html: options.html ?? FULL_HTML,
    url: options.url,
    storage: options.storage,
    capacitor: { prefs: options.prefs || {} },
    scripts: scriptList().filter((src) => src !== "js/channels/amclips.js"),
    beforeScripts: (p) => {
      media = installMedia(p.window);
      if (options.webAudio !== false) audio = installWebAudio(p.window);
      p.eval(`const AM_CLIPS = ${JSON.stringify(clips)};`);
    },
  });
  page.window.appStarted = true;
  page.fakeMedia = media;
  page.webAudio = audio;
  page.statuses = [];
  page.kept = [];
  page.refreshes = 0;
  page.window.updateUI = () => { page.refreshes += 1; };
  page.set("uiManager", {
    showStatus: (message) => page.statuses.push(message),
    keepStatus: (message) => page.kept.push(message),
  });
  return page;
}

// The page with the data manager holding these stations and a radio player.
function radioPage(stations, options = {}) {
  const page = playbackPage(options);
  page.eval("dataManager = new DataManager(); radioPlayer = new RadioPlayer();");
  page.eval("dataManager").stations = stations;
  page.player = page.eval("radioPlayer");
  return page;
}

// A pointer event of the page's window; the button is held except at the release.
function pointer(page, type, { x = 0, y = 0, id = 1, buttons = type === "pointerup" ? 0 : 1 } = {}) {
  return new page.window.PointerEvent(type, { clientX: x, clientY: y, pointerId: id, buttons, bubbles: true });
}

// Seeded generator for Math.random (mulberry32).
function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

module.exports = { AM_FIXTURE, FULL_HTML, TUNER_HTML, EQ_HTML, STREAM, playbackPage, radioPage,
  stationRecord, pointer, seeded };
