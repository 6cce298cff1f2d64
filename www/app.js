// Page controller: the page singletons, the like button and the debug console.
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
