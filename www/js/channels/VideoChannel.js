// An AM channel: one episode of a video series, playing its clips in a shuffled rotation on
// the page's one video element.
console.log("[VideoChannel] Loading...");

// The one video element of all AM channels. Only its owner receives its events.
const VideoStage = {
  el: null,
  owner: null,

  get() {
    if (this.el) return this.el;
    const el = document.createElement("video");
    el.id = "video-stage";
    el.playsInline = true;
    el.setAttribute("playsinline", "");
    el.preload = "auto";
    const area = document.querySelector(".art-container");
    if (area) area.appendChild(el);
    el.addEventListener("ended", () => {
      if (this.owner) this.owner.onEnded();
    });
    el.addEventListener("error", () => {
      if (this.owner && el.hasAttribute("src")) this.owner.onError();
    });
    el.addEventListener("playing", () => {
      if (this.owner) this.owner.onPlaying();
    });
    el.addEventListener("pause", () => {
      if (this.owner && !el.ended) this.owner.onSystemPause();
    });
    this.el = el;
    return el;
  },

  // Empties the element, so a stopped channel keeps no clip loaded or buffering.
  release(channel) {
    if (this.owner !== channel || !this.el) return;
    // Cleared first: the pause below reaches no channel.
    this.owner = null;
    this.el.pause();
    this.el.removeAttribute("src");
    this.el.load();
  },
};

class VideoChannel extends Channel {
  static NEXT_MS = 900;
  static RETRY_MS = 300;
  static PLAYED_MAX = 20;
  static QUEUE_MAX = 3;

  constructor(def, base) {
    super({ id: def.id, band: "am", name: def.name, shortName: def.name, mhz: def.khz });
    this.def = def;
    this.base = base + "/" + def.dir;
    this.poster = this.base + "/poster.jpg";
    this.playing = false;
    this.switching = false;
    this.failures = 0;
    this.now = null;
    this.upcoming = [];
    this.played = [];
    this.timer = null;
    this.refill();
  }

  get clipCount() {
    return Array.isArray(this.def.clips) ? this.def.clips.length : 0;
  }

  // The quote between „ and “, else the whole line.
  static quote(line) {
    const match = /\u201E([^\u201C]*)\u201C/.exec(String(line));
    return match ? match[1] : String(line);
  }

  clip(i) {
    const [code, line] = this.def.clips[i];
    return {
      id: this.id + "/" + code,
      title: VideoChannel.quote(line),
      artist: this.def.artist,
      art: this.base + "/" + code + ".jpg",
      src: this.base + "/" + code + ".mp4",
    };
  }

  get nowPlaying() {
    return this.now === null ? null : this.clip(this.now);
  }

  get nextPlaying() {
    return this.upcoming.length > 0 ? this.clip(this.upcoming[0]) : null;
  }

  get history() {
    return this.played.map((entry) => ({ ...this.clip(entry.i), played_at: entry.at }));
  }

  get queue() {
    return this.upcoming.slice(1, 1 + VideoChannel.QUEUE_MAX).map((i) => this.clip(i));
  }

  get isPlaying() {
    return this.playing;
  }

  get visual() {
    return "video";
  }

  // Appends a shuffled cycle of all clips once fewer than two are left; no clip follows itself.
  refill() {
    const count = this.clipCount;
    if (this.upcoming.length >= 2 || count === 0) return;
    const cycle = [...Array(count).keys()];
    for (let i = count - 1; i > 0; i -= 1) {
      const j = Math.floor(Math.random() * (i + 1));
      [cycle[i], cycle[j]] = [cycle[j], cycle[i]];
    }
    const last = this.upcoming.length > 0 ? this.upcoming[this.upcoming.length - 1] : this.now;
    if (cycle.length > 1 && cycle[0] === last) cycle.push(cycle.shift());
    this.upcoming.push(...cycle);
  }

  play() {
    if (VideoStage.owner && VideoStage.owner !== this) VideoStage.owner.stop();
    VideoStage.owner = this;
    this.playing = true;
    this.failures = 0;
    this.cancelTimer();
    if (this.now === null) this.advance();
    else this.load();
  }

  stop() {
    if (!this.playing) return;
    this.playing = false;
    this.cancelTimer();
    VideoStage.release(this);
    channelChanged();
  }

  advance() {
    this.cancelTimer();
    if (this.upcoming.length === 0) return;
    if (this.now !== null) {
      this.played.unshift({ i: this.now, at: Date.now() / 1000 });
      this.played.length = Math.min(this.played.length, VideoChannel.PLAYED_MAX);
    }
    this.now = this.upcoming.shift();
    this.refill();
    this.load();
  }

  load() {
    const el = VideoStage.get();
    const clip = this.clip(this.now);
    // The pause and the refused play that a source change causes are no stop.
    this.switching = true;
    el.poster = clip.art;
    el.src = clip.src;
    playMedia(el, (error) => {
      if (VideoStage.owner !== this) return;
      console.warn("[VideoChannel] play refused:", error);
      this.stop();
    });
    channelChanged();
  }

  later(ms) {
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      if (this.playing) this.advance();
    }, ms);
  }

  cancelTimer() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  onPlaying() {
    this.switching = false;
    this.failures = 0;
    channelChanged();
  }

  onEnded() {
    this.later(VideoChannel.NEXT_MS);
  }

  onError() {
    console.warn("[VideoChannel] clip failed:", this.now === null ? "" : this.clip(this.now).src);
    this.failures += 1;
    if (this.failures >= this.clipCount) {
      this.stop();
      if (uiManager && typeof uiManager.showStatus === "function") uiManager.showStatus("Video nicht verfügbar");
      return;
    }
    this.later(VideoChannel.RETRY_MS);
  }

  // A pause the channel did not cause: the system took the sound.
  onSystemPause() {
    if (this.switching || !this.playing) return;
    this.stop();
  }

  async media() {
    return { album_cover: this.now === null ? this.poster : this.clip(this.now).art };
  }

  async info() {
    return {
      eyebrow: "AM " + this.mhz + " kHz",
      name: this.def.artist + " · " + this.name,
      hero: this.poster,
      heroKind: "photo",
      gallery: (this.def.clips || []).slice(0, Channel.GALLERY_MAX)
        .map(([code]) => this.base + "/" + code + ".jpg"),
      html: this.def.about || "",
      empty: "",
    };
  }
}
