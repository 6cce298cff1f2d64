"use strict";
// The system media controls as a desktop drives them: playerctl on an MPRIS player.
const { until } = require("./exec");

// Metadata keys whose values MPRIS defines as lists or numbers; playerctl prints every value
// as text, a list as one line per element.
const LIST_KEYS = new Set(["xesam:artist", "xesam:albumArtist", "xesam:comment", "xesam:composer", "xesam:genre", "xesam:lyricist"]);
const NUMBER_KEYS = new Set(["mpris:length", "xesam:trackNumber", "xesam:discNumber", "xesam:useCount", "xesam:audioBPM", "xesam:autoRating", "xesam:userRating"]);

// playerctl's metadata table ("<player> <key> <value>" lines) as an object.
function parseMetadata(text) {
  const out = {};
  for (const line of text.split("\n")) {
    const m = /^\S+\s+(\S+)\s+(.*)$/.exec(line) || /^\S+\s+(\S+)$/.exec(line);
    if (!m) continue;
    const key = m[1];
    let value = m[2] ?? "";
    if (key === "mpris:trackid") value = value.replace(/^'(.*)'$/, "$1");
    if (NUMBER_KEYS.has(key)) value = Number(value);
    if (LIST_KEYS.has(key)) (out[key] ||= []).push(value);
    else out[key] = value;
  }
  return out;
}

class MprisPlayer {
  // `name`: what follows org.mpris.MediaPlayer2. in the player's bus name.
  constructor(session, name) {
    this.session = session;
    this.name = name;
  }

  playerctl(...args) {
    return this.session.check("playerctl", ["-p", this.name, ...args]);
  }

  async status() {
    return (await this.playerctl("status")).trim();
  }

  async metadata() {
    return parseMetadata(await this.playerctl("metadata"));
  }

  async waitForStatus(status, timeoutMs = 10000) {
    return until(`${this.name} to be ${status}`, async () => (await this.status()) === status, { timeoutMs, intervalMs: 100 });
  }

  // Waits until `probe(metadata)` holds and resolves with the metadata.
  async waitForMetadata(what, probe, timeoutMs = 10000) {
    return until(`${this.name}'s metadata ${what}`, async () => {
      const metadata = await this.metadata();
      return probe(metadata) ? metadata : null;
    }, { timeoutMs, intervalMs: 100 });
  }
}

// The media buttons: playPause(), play(), pause(), stop(), next(), previous().
for (const [method, command] of Object.entries({
  playPause: "play-pause", play: "play", pause: "pause", stop: "stop", next: "next", previous: "previous",
})) {
  MprisPlayer.prototype[method] = async function press() {
    await this.playerctl(command);
  };
}

// The players that playerctl sees in the session.
async function listPlayers(session) {
  const { code, stdout } = await session.run("playerctl", ["-l"]);
  return code === 0 ? stdout.split("\n").filter(Boolean) : [];
}

module.exports = { MprisPlayer, listPlayers, parseMetadata };
