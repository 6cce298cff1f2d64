// What plays, reported to the system media controls, and their buttons handed to the page.
// The page refreshes often; only changes reach the native side.
console.log("[MediaControls] Loading...");

class MediaControls {
  static DEFAULT_ART = "assets/icon.webp";

  constructor() {
    const plugins = window.Capacitor && window.Capacitor.Plugins;
    this.native = (plugins && plugins.MediaSession) || null;
    this.lastKey = null;
    this.lastState = null;
    this.handlersBound = false;
  }

  bindHandlers(onPlay, onPause, onNext, onPrevious) {
    if (this.handlersBound) return;
    this.handlersBound = true;
    const actions = [["play", onPlay], ["pause", onPause], ["stop", onPause]];
    if (onNext) actions.push(["nexttrack", onNext]);
    if (onPrevious) actions.push(["previoustrack", onPrevious]);
    const failed = (error) => console.warn("[MediaControls] Handler setup failed:", error);
    try {
      for (const [action, handler] of actions) {
        Promise.resolve(this.native.setActionHandler({ action }, handler)).catch(failed);
      }
    } catch (error) {
      failed(error);
    }
  }

  static text(value) {
    return value === null || value === undefined ? "" : String(value);
  }

  async setMetadata(station, song) {
    const key = [station && station.id, song && song.artist, song && song.title]
      .map((part) => MediaControls.text(part)).join("|");
    if (key === this.lastKey) return;
    // Set before sending: a failed send is not repeated for the same song.
    this.lastKey = key;
    const stationName = station && station.name ? station.name : null;
    const metadata = {
      title: song ? song.title : stationName || "ZENTROVA",
      artist: song ? song.artist : "Radio",
      album: stationName || "ZENTROVA Radio",
      artwork: [{ src: song && song.art ? song.art : MediaControls.DEFAULT_ART, sizes: "512x512" }],
    };
    try {
      await this.native.setMetadata(metadata);
    } catch (error) {
      console.warn("[MediaControls] Metadata update failed:", error);
    }
  }

  async setState(state) {
    if (state === this.lastState) return;
    this.lastState = state;
    try {
      await this.native.setPlaybackState({ playbackState: state });
    } catch (error) {
      console.warn("[MediaControls] State update failed:", error);
    }
  }
}
