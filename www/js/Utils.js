// Name and HTML text helpers, and the parsers that turn AzuraCast answers into station records.
console.log("[Utils] Loading...");

// Starts a media element. A refusal, thrown or as a rejected promise, goes to `onRefused`,
// except the AbortError of a play that a newer load superseded.
function playMedia(element, onRefused) {
  let request;
  try {
    request = element.play();
  } catch (error) {
    request = Promise.reject(error);
  }
  Promise.resolve(request).catch((error) => {
    if (!(error && error.name === "AbortError")) onRefused(error);
  });
}

// Fields of the hosts' answers: a value of the wrong type counts as absent (null, or an empty
// list), so that it never reaches the screen as "NaN", "null" or "[object Object]".
function hostText(value) {
  return typeof value === "string" && value !== "" ? value : null;
}

function hostNumber(value) {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function hostObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? value : null;
}

function hostTextList(value) {
  return Array.isArray(value) ? value.filter((entry) => hostText(entry) !== null) : [];
}

// The station name without the leading product word ("ZENTROVA 80s" -> "80s").
function getShortName(name) {
  if (!name) return "";
  const text = String(name);
  const rest = text.replace(/^ZENTROVA\s+/i, "").trim();
  return rest === "" ? text : rest;
}

function escapeHTML(value) {
  if (value === null || value === undefined) return "";
  return String(value)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

// Escaped name whose decade words (70s, 80s, 00s) keep a lower-case s under the labels' upper case.
function stationNameHTML(name) {
  return escapeHTML(name).replace(/\b(\d0)s\b/gi, '$1<span class="lc">s</span>');
}

// Stream address of a station object: listen_url, else the first mount, always over https.
function resolveUrl(station) {
  if (!station) return "";
  let url = typeof station.listen_url === "string" ? station.listen_url : "";
  if (!url && Array.isArray(station.mounts) && station.mounts.length > 0) {
    const mount = station.mounts[0];
    url = mount && typeof mount.url === "string" ? mount.url : "";
  }
  return url.replace(/^http:\/\//i, "https://");
}

// Start and end of the song on air in unix seconds. The server's start time is trusted only
// while it stays within 30 s of the start computed on the local clock from `elapsed`.
function songTimes(nowPlaying) {
  if (!hostObject(nowPlaying)) return { playedAt: null, endsAt: null };
  const now = Date.now() / 1000;
  const elapsed = hostNumber(nowPlaying.elapsed);
  const localStart = elapsed !== null ? now - elapsed : null;
  const served = hostNumber(nowPlaying.played_at) || 0;
  const trusted = served !== 0 && (localStart === null || Math.abs(served - localStart) < 30);
  const playedAt = trusted ? served : localStart;
  const duration = hostNumber(nowPlaying.duration) || 0;
  const endsAt = playedAt && duration ? playedAt + duration : null;
  return { playedAt, endsAt };
}

function parseNowPlaying(entry) {
  if (!entry) return { title: "Zentrova", artist: "Radio", art: null };
  const nowPlaying = hostObject(entry.now_playing);
  const song = (nowPlaying && hostObject(nowPlaying.song)) || {};
  const times = songTimes(nowPlaying);
  return {
    id: hostText(song.id),
    title: hostText(song.title) || "Unknown Title",
    artist: hostText(song.artist) || "Unknown Artist",
    album: hostText(song.album) || "",
    art: hostText(song.art),
    playedAt: times.playedAt,
    endsAt: times.endsAt,
  };
}

function parseNextPlaying(entry) {
  const next = entry && hostObject(entry.playing_next);
  const song = next && hostObject(next.song);
  if (!song) return { title: "Unknown", artist: "Unknown" };
  return {
    id: hostText(song.id),
    title: hostText(song.title) || "Unknown",
    artist: hostText(song.artist) || "Unknown",
    art: hostText(song.art),
  };
}

function parseHistory(entry) {
  if (!entry || !Array.isArray(entry.song_history)) return [];
  const absent = (value) => (value === null ? undefined : value);
  return entry.song_history
    .filter((item) => hostObject(item) && hostObject(item.song))
    .map((item) => ({
      title: absent(hostText(item.song.title)),
      artist: absent(hostText(item.song.artist)),
      art: absent(hostText(item.song.art)),
      played_at: absent(hostNumber(item.played_at)),
    }));
}

// The four stations shown when the radio host cannot be reached at start.
function getMockStations() {
  const host = AZURA_CONFIG.BASE_URL.replace(/\/api\/?$/, "");
  const demo = [
    [2, "zentrova_radio", "ZENTROVA Radio", "/listen/zentrova_radio/zentrova.mp3",
      "Demo Mode (Main)", "Next Song Demo"],
    [4, "zentrova_80s", "ZENTROVA 80s", "/listen/zentrova_80s/radio.mp3",
      "80s Hits (Demo)", "Next 80s Hit"],
    [5, "zentrova_samtklang", "ZENTROVA Samtklang", "/listen/zentrova_samtklang/radio.mp3",
      "Love Songs (Demo)", "Next Love Song"],
    [6, "zentrova_moxlo", "ZENTROVA Moxlo", "/listen/zentrova_moxlo/radio.mp3",
      "Moxlo-Modus (Demo)", "Next Moxlo Song"],
  ];
  return demo.map(([id, shortcode, name, path, onAir, next]) => ({
    id,
    name,
    shortcode,
    shortName: getShortName(name),
    url: host + path,
    nowPlaying: { title: onAir, artist: "Zentrova", art: "assets/icon.webp" },
    nextPlaying: { title: next, artist: "Artist" },
    history: [],
  }));
}
