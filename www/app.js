// Page controller: the page start, the start-up sequence, the one screen refresh, the buttons
// and sheets, the like button and the debug console.
console.log("[App] Init...");

const APP_VERSION = "2.11.261015";

// Page singletons, made once each by the start-up sequence.
let radioPlayer = null;
let uiManager = null;
let dataManager = null;
let likeStore = null;
let mediaControls = null;
let equalizer = null;
let hub = null;
let tuner = null;

window.appStarted = false;

// Channel id and song key of what the cover area shows or is loading: one lookup per song.
let shownMediaKey = null;

// The channel that the top of the screen shows: the one heard, else the tuned one.
function displayStation() {
  return hub ? hub.shown : null;
}

// ---- Likes ----

// The id of the channel's song on air when that song can be liked, else null.
function likeableSongId(channel) {
  if (!channel || typeof channel.can !== "function" || !channel.can("like")) return null;
  const song = channel.nowPlaying;
  return song && song.id ? song.id : null;
}

function updateLikeButton(channel) {
  const button = document.getElementById("like-btn");
  if (!button || !likeStore) return;
  const songId = likeableSongId(channel);
  const liked = songId !== null && likeStore.isLiked(channel.id, songId);
  button.disabled = songId === null;
  button.classList.toggle("liked", liked);
  button.setAttribute("aria-pressed", liked ? "true" : "false");
}

async function toggleLike() {
  const channel = displayStation();
  const songId = likeableSongId(channel);
  if (!channel || songId === null || !likeStore) return;
  const answer = likeStore.toggle(channel.id, songId);
  updateLikeButton(channel);
  const button = document.getElementById("like-btn");
  if (button && likeStore.isLiked(channel.id, songId)) {
    button.classList.remove("pop");
    void button.offsetWidth; // restart the animation
    button.classList.add("pop");
  }
  if ((await answer) === null) {
    if (uiManager) uiManager.showStatus("Like not saved");
    updateLikeButton(displayStation());
  }
}

// ---- Debug console ----

// Kept lines of the debug console; the oldest go first (the page runs for days).
const DEBUG_MAX_LINES = 500;
const DEBUG_LEVELS = [
  ["log", "INF", "#00ff00"],
  ["warn", "WRN", "#ffbb33"],
  ["error", "ERR", "#ff4444"],
];
let debugTapCount = 0;
let debugTapTimer = null;

// Mirrors console.log, warn and error into the debug console; only the first call acts.
function initDebugConsole() {
  if (window.consoleShimmed) return;
  window.consoleShimmed = true;
  const list = document.getElementById("debug-logs");
  if (!list) return;
  for (const [method, level, color] of DEBUG_LEVELS) {
    const original = console[method];
    console[method] = function (...args) {
      if (typeof original === "function") original.apply(console, args);
      addDebugLine(list, level, color, args);
    };
  }
}

function debugText(value) {
  if (value instanceof Error || Object.prototype.toString.call(value) === "[object Error]") {
    return value.message + "\n" + value.stack;
  }
  if (value !== null && typeof value === "object") return JSON.stringify(value);
  return value === null ? "null" : String(value);
}

function addDebugLine(list, level, color, args) {
  try {
    const time = new Date().toLocaleTimeString().split(" ")[0];
    const line = document.createElement("div");
    line.textContent = "[" + time + "] " + args.map(debugText).join(" ");
    line.dataset.level = level;
    line.style.color = color;
    line.style.marginBottom = "4px";
    line.style.borderBottom = "1px solid #333";
    list.insertBefore(line, list.firstChild);
    while (list.childElementCount > DEBUG_MAX_LINES) list.lastElementChild.remove();
  } catch (error) {
    // A line that cannot be built is dropped; the console call itself has run.
  }
}

// One tap on the version text; five taps, each within 1.5 s of the last, open the console.
function countDebugTap() {
  debugTapCount += 1;
  clearTimeout(debugTapTimer);
  debugTapTimer = setTimeout(() => {
    debugTapCount = 0;
  }, 1500);
  if (debugTapCount < 5) return;
  debugTapCount = 0;
  const panel = document.getElementById("debug-console");
  if (panel) panel.classList.remove("hidden");
}

function closeDebugConsole(event) {
  if (event) {
    event.preventDefault();
    event.stopPropagation();
  }
  const panel = document.getElementById("debug-console");
  if (panel) panel.classList.add("hidden");
}

// ---- Ambient motion ----

// The page's endless animations (the background art's drift, the level bars, the live dot, the
// scanner, the title's marquee) and the cover's crossfade move a little from one animation frame
// to the next, yet each frame repaints their part of the window. They are held paused and moved
// on from a timer instead, which looks the same: the background art, which covers the whole
// window, BACKGROUND_FPS times a second, the others AMBIENT_FPS times; a crossfade ends once its
// time is up. Each moves only while its style lets it run; while the page is hidden nothing moves
// (the root has `motion-paused`).
const AMBIENT_FPS = 30;
const BACKGROUND_FPS = 10;
const ambientSteps = new WeakMap();
let ambientTimer = null;

function isEndless(animation) {
  const effect = animation.effect;
  return !!effect && typeof effect.getTiming === "function" && effect.getTiming().iterations === Infinity;
}

// The slideshow's pictures change by themselves, unlike the page's other transitions.
function isCrossfade(animation) {
  const target = animation.effect && animation.effect.target;
  return !!target && target.classList.contains("art-layer");
}

function runsByStyle(effect) {
  if (!effect.target) return false;
  return !/paused/.test(getComputedStyle(effect.target, effect.pseudoElement || null).animationPlayState);
}

function stepsPerSecond(animation) {
  const target = animation.effect.target;
  return target && target.id === "bg-art" ? BACKGROUND_FPS : AMBIENT_FPS;
}

// Moves each endless animation and crossfade on by the time since its last step, once its
// interval is up, and answers the time until the next look: as often as the fastest one that
// runs needs, so at rest (the background art alone) BACKGROUND_FPS times a second; a new one is
// seen at the next look.
function stepAmbientMotion() {
  const now = performance.now();
  const slack = 500 / AMBIENT_FPS;
  let fastest = BACKGROUND_FPS;
  for (const animation of document.getAnimations()) {
    const endless = isEndless(animation);
    if (!(endless || isCrossfade(animation)) || animation.currentTime === null) continue;
    if (!ambientSteps.has(animation)) {
      animation.pause();
      ambientSteps.set(animation, now);
      fastest = AMBIENT_FPS;
      continue;
    }
    const last = ambientSteps.get(animation);
    const fps = stepsPerSecond(animation);
    const runs = runsByStyle(animation.effect);
    if (runs) fastest = Math.max(fastest, fps);
    if (now - last < 1000 / fps - slack) continue;
    if (runs) animation.currentTime += now - last;
    ambientSteps.set(animation, now);
    if (!endless && animation.currentTime >= animation.effect.getComputedTiming().endTime) animation.finish();
  }
  return 1000 / fastest;
}

// Each look arms the timer for the next one, so that nothing wakes the page in between.
function lookAtAmbientMotion() {
  let wait = 1000 / AMBIENT_FPS;
  try {
    wait = stepAmbientMotion();
  } finally {
    ambientTimer = setTimeout(lookAtAmbientMotion, wait);
  }
}

function followPageVisibility() {
  const hidden = document.visibilityState === "hidden";
  document.documentElement.classList.toggle("motion-paused", hidden);
  if (hidden && ambientTimer !== null) {
    clearTimeout(ambientTimer);
    ambientTimer = null;
  } else if (!hidden && ambientTimer === null) {
    lookAtAmbientMotion();
  }
}

function startAmbientMotion() {
  if (typeof document.getAnimations !== "function") return;
  followPageVisibility();
  document.addEventListener("visibilitychange", followPageVisibility);
}

// ---- Page start ----

const START_DELAY_MS = 200;

document.addEventListener("DOMContentLoaded", () => {
  startAmbientMotion();
  if (window.StatusMonitor) window.StatusMonitor.init();
  initDebugConsole();
  console.log("Browser env detected. Auto-start.");
  setTimeout(startApp, START_DELAY_MS);
});

// ---- Start-up sequence ----

// Makes the page singletons in their fixed order; only the first call acts. A failure ends
// the sequence where it happens: what was made stays, later steps do not run.
async function startApp() {
  if (window.appStarted) return;
  window.appStarted = true;
  initDebugConsole();
  console.log(`v${APP_VERSION} STARTING (Device)`);
  try {
    console.log("Checking Config...");
    if (typeof AZURA_CONFIG === "undefined") throw new Error("Config.js missing! AZURA_CONFIG undefined.");
    await Settings.load();

    console.log("Instantiating Managers...");
    radioPlayer = new RadioPlayer();
    uiManager = new UIManager();
    dataManager = new DataManager();
    likeStore = new LikeStore(dataManager.mediaProvider.musicClient);
    mediaControls = new MediaControls();
    bindMediaActions();
    playJingle();

    // Start-up goes on after a failed first load too, with the stations the data manager holds.
    await new AppBootstrapper(dataManager, uiManager).boot();

    equalizer = new Equalizer(radioPlayer);
    buildChannels();
    buildTuner();
    dataManager.armTimers();
    bindUIEvents();
  } catch (error) {
    reportStartFailure(error);
  }
}

function isDesktop() {
  const shell = window.Capacitor;
  return Boolean(shell) && typeof shell.getPlatform === "function" && shell.getPlatform() === "desktop";
}

// The system media buttons; those that arrive before the hub exists do nothing.
function bindMediaActions() {
  const step = (direction) => () => {
    if (hub) stepStation(direction);
  };
  mediaControls.bindHandlers(
    () => {
      if (hub && !hub.playing) hub.resume();
    },
    () => {
      if (hub) hub.stopAll();
    },
    isDesktop() ? step(1) : null,
    isDesktop() ? step(-1) : null,
  );
}

function buildChannels() {
  hub = new ChannelHub();
  hub.setBand("fm", RadioChannel.fromStations(dataManager.stations));
  hub.setBand("am", amBandChannels());
  hub.tune(dataManager.activeStationId);
}

function buildTuner() {
  tuner = new Tuner(onTune, renderTunerPeek);
  tuner.setChannels("fm", hub.bands.fm);
  tuner.setChannels("am", hub.bands.am);
  const tuned = hub.tuned;
  if (!tuned) return;
  tuner.tuneTo(tuned.id, false);
  if (document.body) document.body.dataset.station = tuned.shortcode || "";
}

// The error goes to the log and, as text, to the end of the (hidden) debug panel.
function reportStartFailure(error) {
  console.error("CRITICAL INIT ERROR:", error);
  const panel = document.getElementById("debug-console");
  if (!panel) return;
  const line = document.createElement("div");
  line.textContent = "ERROR: " + (error && error.message !== undefined ? error.message : String(error));
  line.style.color = "red";
  line.style.background = "white";
  panel.appendChild(line);
}

// ---- Screen refresh ----

// The one full refresh; every change of data or playback ends here. Before start-up has
// made what it needs it does nothing.
function updateUI() {
  if (!dataManager || !uiManager || !hub) return;
  const tuned = hub.tuned;
  if (!tuned) return;
  const shown = hub.shown;
  const body = document.body;
  if (body) {
    body.dataset.station = shown.shortcode || "";
    body.dataset.visual = shown.visual;
    body.classList.toggle("video-on", shown.visual === "video" && Boolean(shown.isPlaying));
  }
  uiManager.updateMetadataUI(shown);
  uiManager.updateTunerUI(tuned, hub.playing || null);
  showMediaOf(shown);
  updateLikeButton(shown);
  const eqButton = document.getElementById("eq-btn");
  if (eqButton) eqButton.disabled = !shown.can("eq");
  updateFooterState();
  if (uiManager.historyOverlay && !uiManager.historyOverlay.classList.contains("hidden")) renderHistoryList();
  refreshTunerPeek();
}

// Runs the cover lookup once per channel and song; an answer for an older key is dropped.
function showMediaOf(channel) {
  const key = channel.id + "|" + channel.songKey();
  if (key === shownMediaKey) return;
  console.log("[App] On air: " + key);
  shownMediaKey = key;
  const lookup = (async () => channel.media())();
  lookup.then((media) => {
    if (shownMediaKey !== key) return;
    if (uiManager.mediaArea) uiManager.mediaArea.update(media);
    if (isOpen("band-overlay")) renderBandInfo();
  }, (error) => console.error("Media Fetch Error:", error));
  channel.prefetch();
}

function isOpen(id) {
  const element = document.getElementById(id);
  return Boolean(element) && !element.classList.contains("hidden");
}

// Feeds the system media controls, which pass on only what changed.
function updateFooterState() {
  if (!mediaControls || !hub) return;
  const playing = hub.playing;
  if (playing) {
    mediaControls.setMetadata(playing, playing.nowPlaying);
    mediaControls.setState("playing");
    return;
  }
  const playedBefore = Boolean(hub.lastPlayed) ||
    Boolean(radioPlayer && radioPlayer.currentStationId !== null && radioPlayer.currentStationId !== undefined);
  if (playedBefore) mediaControls.setState("paused");
}

// The dial came to rest on a channel. What plays goes on; the play button switches.
function onTune(id) {
  if (hub && hub.tune(id)) updateUI();
}

function togglePlay() {
  if (!hub || !hub.tuned) {
    if (uiManager) uiManager.showStatus("Error: No Station");
    return;
  }
  hub.toggleTuned();
}

// ---- Buttons and sheets ----

function bindClick(id, handler) {
  const element = document.getElementById(id);
  if (element) element.onclick = handler;
  return element;
}

function showSheet(id, shown) {
  const sheet = document.getElementById(id);
  if (sheet) sheet.classList.toggle("hidden", !shown);
}

function markButton(id, on) {
  const button = document.getElementById(id);
  if (button) button.classList.toggle("on", on);
}

// A sheet opened by one button and closed by its close button and backdrop; bound only when
// the sheet is in the page. `mark` carries the class "on" on the opening button while open.
function bindSheet({ sheet, open, close, before, mark }) {
  if (!document.getElementById(sheet)) return;
  if (!document.getElementById(open)) return;
  bindClick(open, () => {
    if (before) before();
    showSheet(sheet, true);
    if (mark) markButton(open, true);
  });
  for (const id of close) {
    bindClick(id, () => {
      showSheet(sheet, false);
      if (mark) markButton(open, false);
    });
  }
}

function bindUIEvents() {
  bindClick("play-pause-btn", togglePlay);
  bindClick("like-btn", toggleLike);
  bindClick("history-toggle-btn", () => {
    renderHistoryList();
    if (uiManager) uiManager.openHistory();
    markButton("history-toggle-btn", true);
  });
  for (const id of ["history-close-btn", "history-backdrop"]) {
    bindClick(id, () => {
      if (uiManager) uiManager.closeHistory();
      markButton("history-toggle-btn", false);
    });
  }
  bindSheet({ sheet: "band-overlay", open: "band-info-btn", close: ["band-close-btn", "band-backdrop"],
    before: () => {
      renderBandInfo();
      // Another artist's text starts at its top, not where the last one was left.
      const scroll = document.getElementById("band-scroll");
      if (scroll) scroll.scrollTop = 0;
    } });
  bindSheet({ sheet: "eq-overlay", open: "eq-btn", close: ["eq-close-btn", "eq-backdrop"], mark: true });
  bindSheet({ sheet: "info-sheet-overlay", open: "info-btn", close: ["info-close-btn", "info-sheet-backdrop"],
    before: renderInfoSheet });
  bindClick("art-container", () => {
    const videoOn = document.body && document.body.classList.contains("video-on");
    if (!videoOn && uiManager && uiManager.mediaArea) uiManager.mediaArea.toggleInfoMode();
  });
  const versionText = document.getElementById("version-text");
  if (versionText) versionText.addEventListener("click", countDebugTap);
  if (bindClick("debug-close-btn", closeDebugConsole)) console.log("[App] Debug Close Button Bound.");
  else console.error("[App] Debug Close Button NOT FOUND in DOM.");
}

// ---- Start jingle ----

const JINGLE_URL = "sounds/zentrova/jingle1.mp3";
let jingleStarted = false;
// Held until it ends or fails: an element collected while its player starts is torn down under
// the web view's media threads, which can hang the whole page.
let jingle = null;

function letGoOfJingle() {
  jingle = null;
}

// Once per page life, beside the first load; a refusal (autoplay policy, missing file) is ignored.
function playJingle() {
  if (jingleStarted) return;
  jingleStarted = true;
  jingle = new Audio(JINGLE_URL);
  jingle.addEventListener("ended", letGoOfJingle, { once: true });
  jingle.addEventListener("error", letGoOfJingle, { once: true });
  playMedia(jingle, () => {});
}

// ---- Band sheet ----

function setText(id, text) {
  const element = document.getElementById(id);
  if (element) element.textContent = text;
}

// Fills the band sheet for the shown channel; a result for a channel no longer shown is dropped.
async function renderBandInfo() {
  const channel = displayStation();
  if (!channel) return;
  let info = null;
  try {
    info = await channel.info();
  } catch (error) {
    info = null;
  }
  info = info || {};
  const shown = displayStation();
  if (!shown || String(shown.id) !== String(channel.id)) return;

  setText("band-sheet-eyebrow", info.eyebrow || "");
  setText("band-sheet-name", info.name || "");
  const hero = document.getElementById("band-hero");
  if (hero) {
    hero.dataset.hasImage = info.hero ? "true" : "false";
    hero.dataset.kind = info.heroKind || "photo";
  }
  const heroImage = document.getElementById("band-hero-img");
  const heroSource = info.hero || "";
  if (heroImage && heroImage.getAttribute("src") !== heroSource) heroImage.setAttribute("src", heroSource);
  const gallery = document.getElementById("band-gallery");
  if (gallery) gallery.replaceChildren(...(Array.isArray(info.gallery) ? info.gallery : []).map(galleryImage));
  const body = document.getElementById("band-sheet-body");
  if (body) {
    body.replaceChildren();
    if (info.html) body.appendChild(sanitizeInfoHTML(String(info.html)));
    else body.textContent = info.empty || "";
  }
}

function galleryImage(url) {
  const image = document.createElement("img");
  image.alt = "";
  image.setAttribute("loading", "lazy");
  image.onerror = () => image.remove();
  image.setAttribute("src", url);
  return image;
}

// ---- Band texts from the music host ----

const INFO_TAGS = new Set(["H3", "P", "BR", "HR", "B", "STRONG", "I", "EM", "A"]);

// The band text as a fragment of a few plain text tags: other elements give way to their
// (cleaned) children, attributes go, links keep only an https address and open in a new window.
function sanitizeInfoHTML(html) {
  const parsed = new DOMParser().parseFromString("<div>" + (html ?? "") + "</div>", "text/html");
  const root = parsed.body && parsed.body.firstElementChild;
  const fragment = document.createDocumentFragment();
  if (!root) return fragment;
  cleanInfoChildren(root);
  fragment.append(...document.adoptNode(root).childNodes);
  return fragment;
}

function cleanInfoChildren(parent) {
  for (const child of [...parent.childNodes]) {
    if (child.nodeType === Node.TEXT_NODE) continue;
    if (child.nodeType !== Node.ELEMENT_NODE) {
      child.remove();
      continue;
    }
    cleanInfoChildren(child);
    if (!INFO_TAGS.has(child.tagName) || child.namespaceURI !== "http://www.w3.org/1999/xhtml") {
      child.replaceWith(...child.childNodes);
      continue;
    }
    for (const name of child.getAttributeNames()) {
      if (!(child.tagName === "A" && name === "href")) child.removeAttribute(name);
    }
    if (child.tagName === "A") {
      const href = child.getAttribute("href");
      if (href !== null && !href.startsWith("https://")) child.removeAttribute("href");
      child.setAttribute("target", "_blank");
      child.setAttribute("rel", "noopener");
    }
  }
}

// ---- History sheet ----

const HISTORY_LIVE_BARS = '<span class="history-live"><i></i><i></i><i></i></span>';

// Local time of day of a unix time, as HH:MM.
function clockTime(seconds) {
  const time = new Date(seconds * 1000);
  const two = (value) => String(value).padStart(2, "0");
  return two(time.getHours()) + ":" + two(time.getMinutes());
}

// One row; `labelHTML` is markup of this script only, every song text is escaped.
function historyRow(song, kind, labelHTML) {
  const classes = kind ? "history-item " + kind : "history-item";
  const label = labelHTML ? `<div class="history-time">${labelHTML}</div>` : "";
  return `<div class="${classes}">` +
    `<img src="${escapeHTML(song.art || "assets/icon.webp")}" alt="" loading="lazy">` +
    `<div class="history-info"><div class="history-title">${escapeHTML(song.title || "Unknown")}</div>` +
    `<div class="history-artist">${escapeHTML(song.artist || "Unknown")}</div></div>${label}</div>`;
}

// The station name and rows last written. An open sheet is refreshed with every screen refresh,
// every 10 s for days in the hidden window; what did not change is not written again.
const historyShown = { label: null, rows: null };

function renderHistoryList() {
  const channel = displayStation();
  if (!channel) return;
  const station = document.getElementById("history-station");
  const label = stationNameHTML(channel.shortName || channel.name);
  if (station && label !== historyShown.label) {
    station.innerHTML = label;
    historyShown.label = label;
  }
  const list = document.getElementById("history-list");
  if (!list) return;
  const rows = [];
  const next = channel.nextPlaying;
  if (next && next.title && next.title !== "Unknown") rows.push(historyRow(next, "is-next", "Up next"));
  if (channel.nowPlaying) rows.push(historyRow(channel.nowPlaying, "is-now", HISTORY_LIVE_BARS + "Now"));
  for (const entry of channel.history || []) {
    rows.push(historyRow(entry, "", entry.played_at ? clockTime(entry.played_at) : ""));
  }
  const markup = rows.join("");
  if (markup === historyShown.rows && list.childElementCount === rows.length) return;
  historyShown.rows = markup;
  list.innerHTML = markup;
}

// ---- Info sheet ----

const INFO_LINKS = [
  ["/datenschutz", "Datenschutz"],
  ["/impressum", "Impressum"],
  ["/support", "Support & Kontakt"],
];

// The version line and the three legal links of the web host, written each time it opens.
function renderInfoSheet() {
  setText("info-version", "Version " + APP_VERSION + " \u00b7 " + SITE_CONFIG.PUBLISHER_NAME);
  const list = document.getElementById("info-links");
  if (!list) return;
  list.replaceChildren(...INFO_LINKS.map(([path, text]) => {
    const link = document.createElement("a");
    link.href = SITE_CONFIG.WEB_BASE_URL + path;
    link.target = "_blank";
    link.rel = "noopener";
    link.textContent = text;
    return link;
  }));
}

// ---- Channels and the dial ----

// Tunes the hub to a channel and moves the dial there.
function selectStation(id) {
  if (!hub || !hub.tune(id)) return;
  const tuned = hub.tuned;
  if (tuner && tuned && tuner.tunedId !== tuned.id) tuner.tuneTo(tuned.id);
  if (typeof updateUI === "function") updateUI();
}

// The next (+1) or previous (-1) channel of the tuned band in dial order, wrapping around;
// what played goes on playing on the new channel.
function stepStation(dir) {
  const current = hub ? hub.tuned : null;
  if (!current) return;
  const entries = tuner ? tuner.bandStations[current.band] : hub.bands[current.band];
  const ids = (entries || []).map((entry) => entry.id);
  const count = ids.length;
  if (count < 2) return;
  const wasPlaying = hub.playing !== null;
  let i = ids.findIndex((id) => String(id) === String(current.id));
  // A channel off the dial steps to its first or last entry.
  if (i < 0) i = dir > 0 ? -1 : 0;
  selectStation(ids[(((i + dir) % count) + count) % count]);
  if (wasPlaying) hub.play(hub.tuned);
  if (typeof updateUI === "function") updateUI();
}

// The channel and song that the peek overlay shows.
let peekShownKey = null;

function peekKey(channel) {
  return channel.id + "|" + channel.songKey();
}

// Fills the dial's peek overlay with what is on air on a channel.
function renderTunerPeek(id) {
  const channel = hub ? hub.get(id) : null;
  if (!channel) return;
  const key = peekKey(channel);
  peekShownKey = key;
  const song = channel.nowPlaying || {};
  const label = document.getElementById("peek-station");
  const title = document.getElementById("peek-title");
  const artist = document.getElementById("peek-artist");
  const cover = document.getElementById("peek-cover");
  if (label) label.innerHTML = stationNameHTML(channel.shortName);
  if (title) title.textContent = song.title || channel.name;
  if (artist) artist.textContent = song.artist || "";
  if (cover) cover.src = song.art || channel.poster || "assets/icon.webp";
  if (!song.title || !cover) return;
  // A late picture for a channel or song the overlay no longer shows is dropped.
  Promise.resolve()
    .then(() => channel.media())
    .then((media) => {
      const still = tuner && tuner.peekId === id && peekShownKey === key && peekKey(channel) === key;
      if (media && media.album_cover && still) cover.src = media.album_cover;
    })
    .catch(() => {});
}

// While the peek overlay is up, a new song on its channel replaces the one it shows.
function refreshTunerPeek() {
  if (!tuner || !tuner.peeking || tuner.peekId === null || !hub) return;
  const channel = hub.get(tuner.peekId);
  if (channel && peekKey(channel) !== peekShownKey) renderTunerPeek(tuner.peekId);
}
