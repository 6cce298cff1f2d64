// A station on the dial, of either band. The screens talk only to this interface.
console.log("[Channel] Loading...");

class Channel {
  // Pictures at most in the band sheet's strip.
  static GALLERY_MAX = 8;

  // `mhz` is the dial position in the band's unit: MHz on FM, kHz on AM.
  constructor({ id, band, name, shortName, mhz }) {
    this.id = id;
    this.band = band;
    this.name = name;
    this.shortName = shortName || name;
    this.mhz = mhz;
  }

  get nowPlaying() {
    return null;
  }

  get nextPlaying() {
    return null;
  }

  get history() {
    return [];
  }

  get queue() {
    return [];
  }

  get isPlaying() {
    return false;
  }

  get visual() {
    return "cover";
  }

  can(feature) {
    return false;
  }

  play() {}

  stop() {}

  // Identifies what is on air, for song change detection.
  songKey() {
    const song = this.nowPlaying;
    if (!song) return "";
    if (song.id) return String(song.id);
    return (song.artist || "") + "|" + (song.title || "");
  }

  prefetch() {}

  async media() {
    return null;
  }

  async info() {
    return null;
  }
}

// Channels whose state changes on their own refresh the screen through this.
function channelChanged() {
  if (typeof updateUI === "function") updateUI();
}
