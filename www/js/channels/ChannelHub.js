// The channels of both bands: which one is tuned (where the dial rests) and which one plays.
// At most one plays at a time.
console.log("[ChannelHub] Loading...");

class ChannelHub {
  constructor() {
    this.bands = { fm: [], am: [] };
    this.tunedId = null;
    this.lastPlayed = null;
  }

  setBand(key, channels) {
    this.bands[key] = Array.isArray(channels) ? channels.slice() : [];
  }

  all() {
    return Object.values(this.bands).flat();
  }

  // Ids are compared as text: the dial and the settings hand them over in either form.
  get(id) {
    if (id === null || id === undefined) return null;
    const text = String(id);
    return this.all().find((channel) => String(channel.id) === text) || null;
  }

  get tuned() {
    return this.get(this.tunedId) || this.bands.fm[0] || null;
  }

  get playing() {
    return this.all().find((channel) => channel.isPlaying) || null;
  }

  get shown() {
    return this.playing || this.tuned;
  }

  tune(id) {
    const channel = this.get(id);
    if (!channel) return false;
    const previous = this.get(this.tunedId);
    this.tunedId = channel.id;
    if (channel.band === "fm") {
      if (dataManager) dataManager.activeStationId = channel.id;
      Settings.set("zr_station", String(channel.id));
    }
    // Crossing bands while something plays takes the sound along; within a band the play
    // button switches.
    const playing = this.playing;
    if (previous && previous.band !== channel.band && playing && playing.band !== channel.band) {
      this.play(channel);
    }
    return true;
  }

  play(channel) {
    if (!channel) return;
    for (const other of this.all()) {
      if (other !== channel && other.isPlaying) other.stop();
    }
    this.lastPlayed = channel;
    channel.play();
  }

  stopAll() {
    for (const channel of this.all()) {
      if (channel.isPlaying) channel.stop();
    }
    // A station that left the list while it played has no channel to stop it.
    if (radioPlayer && radioPlayer.isPlaying) radioPlayer.stop();
  }

  toggleTuned() {
    const tuned = this.tuned;
    if (!tuned) return;
    if (tuned.isPlaying) tuned.stop();
    else this.play(tuned);
  }

  // The last played channel when it is on the tuned band, else the tuned one. FM channels are
  // rebuilt at station refreshes: the current channel of the same id stands for the last one.
  resume() {
    const tuned = this.tuned;
    const last = this.lastPlayed ? this.get(this.lastPlayed.id) : null;
    if (last && tuned && last.band === tuned.band) this.play(last);
    else this.play(tuned);
  }
}
