/* global window, dataManager, radioPlayer, Settings, updateUI */
// Stand-ins for the playback, channel and dial modules of the page (RadioPlayer, MediaControls,
// Equalizer, Tuner, the channels and the channel hub), evaluated in a page in place of their
// scripts. They keep the constructors and members that the page controller uses, behave as
// those modules do in the few ways the controller depends on, and record what is asked of
// them in `window.doubles.calls`. `window.doubles.media` and `.info` may replace what the
// channels' media() and info() answer.
(function installDoubles() {
  const doubles = { calls: [], media: null, info: null };
  window.doubles = doubles;
  const record = (...call) => doubles.calls.push(call);
  const refresh = () => {
    if (typeof updateUI === "function") updateUI();
  };
  const songKeyOf = (song) => (song ? song.id || (song.artist || "") + "|" + (song.title || "") : "");

  class RadioPlayer {
    constructor() {
      this.audio = null;
      this.currentStationId = null;
      this.isPlaying = false;
    }

    play(station) {
      record("player.play", station && station.id);
      this.currentStationId = station.id;
      this.isPlaying = true;
      refresh();
    }

    stop() {
      record("player.stop");
      this.isPlaying = false;
      refresh();
    }

    isPlayingStation(id) {
      return this.isPlaying && this.currentStationId === id;
    }

    getLag() {
      return 0;
    }

    replaceAudio() {
      return null;
    }
  }

  // Passes every call on to the MediaSession plug-in, without the real module's skip keys.
  class MediaControls {
    constructor() {
      this.native = window.Capacitor.Plugins.MediaSession;
      this.handlersBound = false;
    }

    bindHandlers(onPlay, onPause, onNext, onPrevious) {
      record("media.bindHandlers");
      if (this.handlersBound) return;
      this.handlersBound = true;
      const actions = [["play", onPlay], ["pause", onPause], ["stop", onPause], ["nexttrack", onNext],
        ["previoustrack", onPrevious]];
      for (const [action, handler] of actions) {
        if (handler) this.native.setActionHandler({ action }, handler);
      }
    }

    async setMetadata(station, song) {
      await this.native.setMetadata({
        title: song ? song.title : station.name,
        artist: song ? song.artist : "Radio",
        album: station.name,
        artwork: [{ src: (song && song.art) || "assets/icon.webp", sizes: "512x512" }],
      });
    }

    async setState(state) {
      await this.native.setPlaybackState({ playbackState: state });
    }
  }

  class Equalizer {
    constructor(player) {
      this.player = player;
      this.pending = false;
    }

    activate() {}

    isFlat() {
      return true;
    }
  }

  class Tuner {
    constructor(onTune, onPeek) {
      this.onTune = onTune;
      this.onPeek = onPeek;
      this.bandStations = { fm: [], am: [] };
      this.tunedId = null;
      doubles.tuner = this;
    }

    setChannels(band, channels) {
      record("tuner.setChannels", band, channels.map((channel) => channel.id));
      this.bandStations[band] = channels
        .map((channel) => ({ id: channel.id, name: channel.shortName || channel.name, mhz: channel.mhz }))
        .sort((a, b) => a.mhz - b.mhz);
    }

    tuneTo(id, animate = true) {
      record("tuner.tuneTo", id, animate);
      if (["fm", "am"].some((band) => this.bandStations[band].some((entry) => entry.id === id))) this.tunedId = id;
    }

    // The wheel coming to rest on a channel.
    restOn(id) {
      if (id === this.tunedId) return;
      this.tunedId = id;
      this.onTune(id);
    }
  }

  // What both channel kinds share, as the real base class has it.
  class Channel {
    get queue() {
      return [];
    }

    songKey() {
      return songKeyOf(this.nowPlaying);
    }

    prefetch() {
      record("prefetch", this.id, this.songKey());
    }

    async info() {
      record("info", this.id);
      return doubles.info ? doubles.info(this) : null;
    }
  }

  const FM_SPOTS = { zentrova_radio: 88.6, zentrova_rock: 92.3, zentrova_brit: 96.0, zentrova_80s: 99.7,
    zentrova_samtklang: 103.4, zentrova_moxlo: 107.1 };

  // An FM channel reads its station from the data manager at every access.
  class RadioChannel extends Channel {
    constructor(station, mhz) {
      super();
      this.id = station.id;
      this.band = "fm";
      this.name = station.name;
      this.shortName = station.shortName || station.name;
      this.shortcode = station.shortcode;
      this.mhz = mhz;
    }

    static fromStations(stations) {
      let free = 0;
      return stations.map((station) => {
        const spot = FM_SPOTS[station.shortcode];
        if (spot !== undefined) return new RadioChannel(station, spot);
        free += 1;
        return new RadioChannel(station, Math.round((89.5 + 2.3 * (free - 1)) * 10) / 10);
      });
    }

    get station() {
      return dataManager ? dataManager.getStationById(this.id) : undefined;
    }

    get nowPlaying() {
      return this.station ? this.station.nowPlaying : null;
    }

    get nextPlaying() {
      return this.station ? this.station.nextPlaying : null;
    }

    get history() {
      return (this.station && this.station.history) || [];
    }

    get isPlaying() {
      return Boolean(radioPlayer) && radioPlayer.isPlayingStation(this.id);
    }

    get visual() {
      return "cover";
    }

    can(feature) {
      return feature === "like" || feature === "eq";
    }

    play() {
      if (this.station) radioPlayer.play(this.station);
    }

    stop() {
      if (this.isPlaying) radioPlayer.stop();
    }

    async media() {
      record("media", this.id, this.songKey());
      if (doubles.media) return doubles.media(this);
      const song = this.nowPlaying;
      if (!song || !dataManager.mediaProvider) return null;
      return dataManager.mediaProvider.getMedia(this.songKey(), song.art);
    }
  }

  // An AM channel: its first clip comes on air at its first play.
  class VideoChannel extends Channel {
    constructor(def) {
      super();
      this.def = def;
      this.id = def.id;
      this.band = "am";
      this.name = def.name;
      this.shortName = def.name;
      this.mhz = def.khz;
      this.poster = "am/" + def.dir + "/poster.jpg";
      this.playing = false;
      this.now = null;
    }

    clip(i) {
      const code = "c0000" + i;
      const base = "am/" + this.def.dir + "/" + code;
      return { id: this.id + "/" + code, title: "Szene " + i, artist: "Testband", art: base + ".jpg", src: base + ".mp4" };
    }

    get nowPlaying() {
      return this.now;
    }

    get nextPlaying() {
      return this.clip(this.now ? 2 : 1);
    }

    get history() {
      return [];
    }

    get isPlaying() {
      return this.playing;
    }

    get visual() {
      return "video";
    }

    can() {
      return false;
    }

    play() {
      this.playing = true;
      if (!this.now) this.now = this.clip(1);
      window.channelChanged();
    }

    stop() {
      if (!this.playing) return;
      this.playing = false;
      window.channelChanged();
    }

    async media() {
      record("media", this.id, this.songKey());
      if (doubles.media) return doubles.media(this);
      return { album_cover: this.now ? this.now.art : this.poster };
    }
  }

  class ChannelHub {
    constructor() {
      this.bands = { fm: [], am: [] };
      this.tunedId = null;
      this.lastPlayed = null;
    }

    setBand(key, channels) {
      this.bands[key] = channels;
    }

    all() {
      return [...this.bands.fm, ...this.bands.am];
    }

    get(id) {
      return this.all().find((channel) => String(channel.id) === String(id)) || null;
    }

    get tuned() {
      return (this.tunedId !== null && this.get(this.tunedId)) || this.bands.fm[0] || null;
    }

    get playing() {
      return this.all().find((channel) => channel.isPlaying) || null;
    }

    get shown() {
      return this.playing || this.tuned;
    }

    tune(id) {
      record("hub.tune", id);
      const channel = this.get(id);
      if (!channel) return false;
      const previous = this.tunedId === null ? null : this.get(this.tunedId);
      this.tunedId = channel.id;
      if (channel.band === "fm") {
        dataManager.activeStationId = channel.id;
        Settings.set("zr_station", String(channel.id));
      }
      const playing = this.playing;
      if (previous && previous.band !== channel.band && playing && playing.band !== channel.band) this.play(channel);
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
      record("hub.stopAll");
      for (const channel of this.all()) {
        if (channel.isPlaying) channel.stop();
      }
      if (radioPlayer && radioPlayer.isPlaying) radioPlayer.stop();
    }

    toggleTuned() {
      record("hub.toggleTuned");
      const tuned = this.tuned;
      if (!tuned) return;
      if (tuned.isPlaying) tuned.stop();
      else this.play(tuned);
    }

    resume() {
      record("hub.resume");
      const tuned = this.tuned;
      if (this.lastPlayed && tuned && this.lastPlayed.band === tuned.band) this.play(this.lastPlayed);
      else this.play(tuned);
    }
  }

  const EPISODES = [{ id: "am-a1", dir: "a1", name: "Teil 1", khz: 630 }, { id: "am-a2", dir: "a2", name: "Teil 2", khz: 900 }];

  Object.assign(window, {
    RadioPlayer, MediaControls, Equalizer, Tuner, RadioChannel, VideoChannel, ChannelHub,
    amBandChannels: () => EPISODES.map((def) => new VideoChannel(def)),
    channelChanged: refresh,
    selectStation: (id) => record("selectStation", id),
    stepStation: (direction) => record("stepStation", direction),
    renderTunerPeek: (id) => record("renderTunerPeek", id),
  });
})();
