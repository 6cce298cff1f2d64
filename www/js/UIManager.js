// The now-playing screen: song texts with the marquee, the play button and the body's play
// state, the status pill and the history sheet's visibility. The cover area is its MediaAreaUI.
console.log("[UIManager] Loading...");

class UIManager {
  static STATUS_MS = 3000;
  static MARQUEE_SETTLE_MS = 500;
  static MARQUEE_GAP_PX = 50;

  constructor() {
    this.mediaArea = new MediaAreaUI();
    this.statusPill = document.getElementById("status-pill");
    this.titleText = document.getElementById("current-title");
    this.artistText = document.getElementById("current-artist");
    this.nextTrackText = document.getElementById("next-track-text");
    this.historyOverlay = document.getElementById("history-overlay");
    this.historyList = document.getElementById("history-list");
    this.statusTimer = null;
  }

  // "{artist} – {title}", the dash between two blanks.
  static songLine(song) {
    return (song.artist || "") + " \u2013 " + song.title;
  }

  static hasNext(song) {
    return Boolean(song && song.title && song.title !== "Unknown");
  }

  updateMetadataUI(channel) {
    if (!channel) return;
    const song = channel.nowPlaying;
    const title = (song && song.title) || channel.name || "";
    if (this.titleText && this.titleText.textContent !== title) {
      this.titleText.textContent = title;
      this.scheduleMarquee(this.titleText);
    }
    if (this.artistText) this.artistText.textContent = (song && song.artist) || "";
    if (this.nextTrackText) {
      const next = channel.nextPlaying;
      this.nextTrackText.textContent = UIManager.hasNext(next) ? "Als Nächstes: " + UIManager.songLine(next) : "";
    }
  }

  // Fonts and layout may still settle after a change, so the width is measured twice.
  scheduleMarquee(element) {
    requestAnimationFrame(() => this.checkMarquee(element));
    setTimeout(() => this.checkMarquee(element), UIManager.MARQUEE_SETTLE_MS);
  }

  checkMarquee(element) {
    if (!element) return;
    element.classList.remove("scrolling-var");
    element.style.removeProperty("--scroll-dist");
    const line = element.parentElement || element;
    const width = line.clientWidth;
    if (element.scrollWidth <= width) return;
    const dist = element.scrollWidth - width + UIManager.MARQUEE_GAP_PX;
    element.style.setProperty("--scroll-dist", -dist + "px");
    element.classList.add("scrolling-var");
  }

  updateTunerUI(tuned, playing) {
    if (!tuned) return;
    const here = Boolean(tuned.isPlaying);
    const elsewhere = !here && Boolean(playing);
    const playIcon = document.getElementById("icon-play");
    const pauseIcon = document.getElementById("icon-pause");
    if (playIcon) playIcon.classList.toggle("hidden", here);
    if (pauseIcon) pauseIcon.classList.toggle("hidden", !here);
    const button = document.getElementById("play-pause-btn");
    if (button) {
      let label = "Play";
      if (here) label = "Pause";
      else if (elsewhere) label = "Zu " + tuned.shortName + " wechseln";
      button.setAttribute("aria-label", label);
    }
    const body = document.body;
    if (body) {
      body.classList.toggle("playing", here);
      body.classList.toggle("tuned-elsewhere", elsewhere);
      body.classList.toggle("radio-on", here || elsewhere);
    }
    const preview = document.getElementById("tuner-preview");
    if (preview) {
      const song = tuned.nowPlaying;
      preview.textContent = elsewhere && song && song.title ? "Jetzt: " + UIManager.songLine(song) : "";
    }
  }

  // Each message shows for the full time after it; an older message's timer never cuts it short.
  showStatus(message) {
    const pill = this.statusPill;
    if (!pill) return;
    pill.textContent = String(message);
    pill.classList.remove("hidden");
    pill.classList.add("visible");
    clearTimeout(this.statusTimer);
    this.statusTimer = setTimeout(() => {
      this.statusTimer = null;
      pill.classList.remove("visible");
      pill.classList.add("hidden");
    }, UIManager.STATUS_MS);
  }

  // A standing message, such as a stall that goes on: shown again, or kept on, unless the pill
  // shows another message, which it does not cut short.
  keepStatus(message) {
    const pill = this.statusPill;
    if (!pill) return;
    if (this.statusTimer !== null && pill.textContent !== String(message)) return;
    this.showStatus(message);
  }

  openHistory() {
    if (this.historyOverlay) this.historyOverlay.classList.remove("hidden");
  }

  closeHistory() {
    if (this.historyOverlay) this.historyOverlay.classList.add("hidden");
  }
}
