// An FM channel: one AzuraCast station. It keeps no song data of its own; every read goes to
// the data layer, which replaces its station records on refresh.
console.log("[RadioChannel] Loading...");

// Fixed FM dial positions (MHz) by station shortcode.
const FM_FREQS = {
  zentrova_radio: 88.6,
  zentrova_rock: 92.3,
  zentrova_brit: 96.0,
  zentrova_80s: 99.7,
  zentrova_samtklang: 103.4,
  zentrova_moxlo: 107.1,
};

class RadioChannel extends Channel {
  static FREE_FIRST = 89.5;
  static FREE_STEP = 2.3;
  static FREE_SPOTS = 9;
  static MEDIA_PRELOAD = 7;

  constructor(station, mhz) {
    super({ id: station.id, band: "fm", name: station.name, shortName: station.shortName, mhz });
    this.shortcode = station.shortcode;
  }

  // One channel per station record, in the list's order, each at its fixed or a free spot.
  static fromStations(stations) {
    const list = Array.isArray(stations) ? stations.filter(Boolean) : [];
    const spots = list.map((station) =>
      Object.prototype.hasOwnProperty.call(FM_FREQS, station.shortcode) ? FM_FREQS[station.shortcode] : null);
    let free = 0;
    spots.forEach((spot, i) => {
      if (spot !== null || free >= RadioChannel.FREE_SPOTS) return;
      spots[i] = Math.round((RadioChannel.FREE_FIRST + RadioChannel.FREE_STEP * free) * 10) / 10;
      free += 1;
    });
    spots.forEach((spot, i) => {
      if (spot !== null) return;
      spots[i] = RadioChannel.spareSpot(spots.filter((taken) => taken !== null));
      if (spots[i] === null) console.warn("[RadioChannel] No free FM spot, kept off the dial:", list[i].id);
    });
    return list.map((station, i) => new RadioChannel(station, spots[i]));
  }

  // Beyond the nine free spots: the lowest scale step that keeps a step's distance from
  // every other channel, or null when the band is full.
  static spareSpot(taken) {
    const band = TUNER_BANDS.fm;
    const tenths = (mhz) => Math.round(mhz * 10);
    const gap = tenths(band.step);
    for (let spot = tenths(band.min); spot <= tenths(band.max); spot += gap) {
      if (taken.every((mhz) => Math.abs(tenths(mhz) - spot) >= gap)) return spot / 10;
    }
    return null;
  }

  get station() {
    return (dataManager && dataManager.getStationById(this.id)) || null;
  }

  get nowPlaying() {
    const station = this.station;
    return (station && station.nowPlaying) || null;
  }

  get nextPlaying() {
    const station = this.station;
    return (station && station.nextPlaying) || null;
  }

  get history() {
    const station = this.station;
    return station && Array.isArray(station.history) ? station.history : [];
  }

  get isPlaying() {
    return Boolean(radioPlayer && radioPlayer.isPlayingStation(this.id));
  }

  can(feature) {
    return feature === "like" || feature === "eq";
  }

  play() {
    // A stored equalizer setting may start Web Audio only within a gesture, as this start is.
    if (equalizer && equalizer.pending) {
      equalizer.pending = false;
      equalizer.activate();
    }
    const station = this.station;
    if (station && radioPlayer) radioPlayer.play(station);
  }

  stop() {
    if (this.isPlaying) radioPlayer.stop();
  }

  static provider() {
    return (dataManager && dataManager.mediaProvider) || null;
  }

  async media() {
    const song = this.nowPlaying;
    const provider = RadioChannel.provider();
    if (!song || !provider) return null;
    return provider.getMedia(this.songKey(), song.art);
  }

  prefetch() {
    const songs = [this.nextPlaying, ...this.queue].filter(Boolean);
    const provider = RadioChannel.provider();
    if (songs.length > 0 && provider) provider.preloadQueue(songs, RadioChannel.MEDIA_PRELOAD);
  }

  // Band information of the artist on air.
  async info() {
    let record = null;
    try {
      record = await this.media();
    } catch (error) {
      record = null;
    }
    const m = record || {};
    const pictures = (value) => (Array.isArray(value) ? value : [])
      .filter((address) => typeof address === "string" && address.startsWith("https://"));
    const banners = pictures(m.artist_banners);
    const photos = [...new Set(pictures([...(Array.isArray(m.artist_images) ? m.artist_images : []), m.artist_image]))];
    const song = this.nowPlaying;
    return {
      eyebrow: "Bandinfo",
      name: m.artist || (song && song.artist) || "",
      hero: photos[0] || banners[0] || "",
      heroKind: photos.length > 0 ? "photo" : "banner",
      gallery: photos.slice(1, 1 + Channel.GALLERY_MAX),
      html: m.band_info || "",
      empty: "Zu dieser Band haben wir noch keine Infos.",
    };
  }
}
