// The stations' MP3 streams, played on one detached audio element that only the equalizer
// replaces. `isPlaying` is set as soon as playback is asked for; the element's events confirm
// or correct it.
console.log("[RadioPlayer] Loading...");

class RadioPlayer {
  // Seconds that the encoder and the server add to what the element has buffered.
  static SERVER_DELAY = 1.5;
  // Buffered audio this far ahead or more is not believed.
  static MAX_AHEAD = 120;
  // A stream whose media time has not advanced for this long while it should play is opened
  // anew; each further try waits twice as long as the one before, up to RETRY_MAX_MS.
  static STALL_MS = 10000;
  static RETRY_MAX_MS = 60000;
  static WATCH_MS = 1000;

  constructor() {
    this.audio = null;
    this.currentStationId = null;
    this.isPlaying = false;
    this.resumedWhileHidden = false;
    // The stall watch: the stream's address, the media time last seen, when it last advanced,
    // whether the stall since then was reported, how often the stream was opened anew since,
    // and when the next try is due.
    this.streamUrl = "";
    this.watchTimer = null;
    this.watchedTime = 0;
    this.lastProgressAt = 0;
    this.stallReported = false;
    this.retries = 0;
    this.nextTryAt = 0;
    this.handlers = {
      playing: () => {
        this.resumedWhileHidden = false;
        this.setPlaying(true);
        if (this.watchTimer === null) this.watch();
      },
      pause: () => this.onPause(),
      // A stall's retry starts from an empty buffer and so waits: until the stream advances
      // again that is kept, not cutting short another status.
      waiting: () => this.showBuffering(this.retries > 0),
      stalled: () => console.warn("[RadioPlayer] Stream Stalled"),
      error: (event) => this.handleError(event),
    };
    this.createAudio(false);
  }

  createAudio(crossOrigin) {
    const audio = new Audio();
    audio.preload = "auto";
    if (crossOrigin) audio.crossOrigin = "anonymous";
    for (const [type, handler] of Object.entries(this.handlers)) audio.addEventListener(type, handler);
    this.audio = audio;
    return audio;
  }

  play(station) {
    if (!station || !station.url) {
      this.showStatus("No Stream URL");
      return;
    }
    // Another station is stopped first; before the first start there is nothing to stop, and
    // stopping would report a pause that never was.
    if (this.currentStationId !== null && this.currentStationId !== station.id) this.stop();
    this.currentStationId = station.id;
    this.resumedWhileHidden = false;
    this.showStatus("Connecting...");
    this.streamUrl = station.url;
    this.open();
    this.setPlaying(true);
    this.watch();
  }

  // Opens the stream at a fresh address, so that it starts at its live edge and not from a cache.
  open() {
    const url = this.streamUrl;
    const address = url + (url.includes("?") ? "&" : "?") + "nov=" + Date.now();
    const audio = this.audio;
    audio.src = address;
    audio.load();
    console.log("[RadioPlayer] Playing:", address);
    playMedia(audio, (error) => {
      console.error("[RadioPlayer] Play Fail:", error);
      this.handleError(error);
    });
  }

  stop() {
    // The source stays on the element: removing it would raise an error event.
    if (this.audio) this.audio.pause();
    this.setPlaying(false);
  }

  // ---- Stall watch ----

  // A stream can stop delivering without an error; while the page wants it playing, its media
  // time is watched, and a stream that has stopped is opened anew. The state stays "playing".
  watch() {
    this.noteProgress();
    if (this.watchTimer === null) this.watchTimer = setInterval(() => this.checkProgress(), RadioPlayer.WATCH_MS);
  }

  unwatch() {
    if (this.watchTimer !== null) clearInterval(this.watchTimer);
    this.watchTimer = null;
  }

  noteProgress() {
    this.watchedTime = this.audio ? this.audio.currentTime : 0;
    this.lastProgressAt = Date.now();
    this.stallReported = false;
    this.retries = 0;
    this.nextTryAt = this.lastProgressAt + RadioPlayer.STALL_MS;
  }

  checkProgress() {
    const audio = this.audio;
    if (!this.isPlaying || !audio) {
      this.unwatch();
      return;
    }
    if (audio.currentTime > this.watchedTime) {
      this.noteProgress();
      return;
    }
    const now = Date.now();
    if (now - this.lastProgressAt < RadioPlayer.STALL_MS) return;
    // Said as the stall begins, then kept on the pill while it lasts, without cutting short a
    // status written meanwhile.
    this.showBuffering(this.stallReported);
    this.stallReported = true;
    if (now < this.nextTryAt) return;
    this.retries += 1;
    this.nextTryAt = now + Math.min(RadioPlayer.STALL_MS * 2 ** this.retries, RadioPlayer.RETRY_MAX_MS);
    console.warn("[RadioPlayer] Stream stopped, opening it anew");
    this.open();
    this.watchedTime = audio.currentTime;
  }

  // The engine suspends media that has not sounded yet when the page becomes hidden, so a
  // stream still connecting when the window goes to the tray would stop. The page asked for no
  // pause (a stop clears isPlaying first), so the stream goes on, once until it sounds.
  onPause() {
    const audio = this.audio;
    // Left behind by an element that plays again (a station switch pauses, then plays).
    if (!audio.paused) return;
    if (this.isPlaying && document.hidden && !this.resumedWhileHidden && !audio.ended) {
      this.resumedWhileHidden = true;
      console.log("[RadioPlayer] Suspended while hidden, resuming");
      playMedia(audio, () => this.setPlaying(false));
      return;
    }
    this.setPlaying(false);
  }

  isPlayingStation(id) {
    return this.isPlaying && this.currentStationId === id;
  }

  // Errors of an element that was stopped or emptied are no stream errors.
  handleError(error) {
    const source = this.audio ? this.audio.src : "";
    if (!source || source.includes("localhost") || source === window.location.href) return;
    console.error("[RadioPlayer] Error:", error);
    this.isPlaying = false;
    this.unwatch();
    this.showStatus("Stream Error");
    this.updateState();
  }

  // A Web Audio source node stays on its element for good, so routing changes need a fresh one.
  replaceAudio(crossOrigin) {
    const wasPlaying = this.isPlaying;
    const stationId = this.currentStationId;
    const old = this.audio;
    if (old) {
      for (const [type, handler] of Object.entries(this.handlers)) old.removeEventListener(type, handler);
      old.pause();
      old.removeAttribute("src");
      old.load();
    }
    const audio = this.createAudio(crossOrigin);
    if (wasPlaying && stationId !== null) {
      const station = dataManager ? dataManager.getStationById(stationId) : null;
      if (station) {
        this.currentStationId = null;
        this.play(station);
      } else {
        // The station left the list: nothing is heard any more.
        this.setPlaying(false);
      }
    }
    return audio;
  }

  // Seconds by which the heard audio trails the live stream.
  getLag() {
    const audio = this.audio;
    if (!this.isPlaying || !audio || audio.paused) return 0;
    try {
      const ranges = audio.buffered;
      if (ranges && ranges.length > 0) {
        const ahead = ranges.end(ranges.length - 1) - audio.currentTime;
        if (ahead >= 0 && ahead < RadioPlayer.MAX_AHEAD) return ahead + RadioPlayer.SERVER_DELAY;
      }
    } catch (error) {
      // Unreadable ranges: only the server's share is known.
    }
    return RadioPlayer.SERVER_DELAY;
  }

  setPlaying(playing) {
    this.isPlaying = playing;
    if (!playing) this.unwatch();
    this.updateState();
  }

  updateState() {
    if (typeof updateUI === "function") updateUI();
  }

  showStatus(message) {
    if (uiManager && typeof uiManager.showStatus === "function") uiManager.showStatus(message);
  }

  keepStatus(message) {
    if (uiManager && typeof uiManager.keepStatus === "function") uiManager.keepStatus(message);
  }

  // "Buffering...", when `kept` without cutting short a status written meanwhile.
  showBuffering(kept) {
    if (kept) this.keepStatus("Buffering...");
    else this.showStatus("Buffering...");
  }
}
