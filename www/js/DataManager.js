// The station list and what each station plays, kept current from the radio host. A new song's
// texts switch when its sound reaches the listener, not when the server reports it.
console.log("[DataManager] Loading...");

class DataManager {
  static POLL_MS = 10000;
  static PENDING_MS = 500;
  static REFRESH_MS = 5 * 60 * 1000;

  constructor() {
    this.stations = [];
    this.activeStationId = null;
    this.azuraClient = new AzuraClient();
    this.mediaProvider = new MediaProvider(() => this.songKeysInUse());
    this.endOfSongTimer = null;
    this.timersArmed = false;
  }

  // The data manager's song key: the id, else artist and title run together.
  static songKey(song) {
    if (!song) return "";
    return song.id || (song.artist || "") + (song.title || "");
  }

  static noData() {
    return { nowPlaying: parseNowPlaying(null), nextPlaying: parseNextPlaying(null), history: [] };
  }

  static songsOf(entry) {
    return {
      nowPlaying: parseNowPlaying(entry),
      nextPlaying: parseNextPlaying(entry),
      history: parseHistory(entry),
    };
  }

  static makeStation(entry, url, songs) {
    const name = hostText(entry.name) || "";
    return {
      id: entry.id,
      name,
      shortcode: hostText(entry.shortcode) || "",
      shortName: getShortName(name),
      url,
      nowPlaying: songs.nowPlaying,
      nextPlaying: songs.nextPlaying,
      history: songs.history,
    };
  }

  // Now-playing entries by station id; a later entry for the same id wins.
  static indexByStation(entries) {
    const index = new Map();
    for (const entry of entries) index.set(entry.station.id, entry);
    return index;
  }

  // Station entries that can be told apart: an entry without a numeric id is left out.
  static identified(list) {
    return list.filter((entry) => hostObject(entry) && hostNumber(entry.id) !== null);
  }

  static signature(stations) {
    return stations.map((station) => [station.id, station.name, station.url].join(":")).join("|");
  }

  static byId(a, b) {
    return a.id - b.id;
  }

  getStationById(id) {
    return this.stations.find((station) => station.id === id);
  }

  getActiveStation() {
    return this.getStationById(this.activeStationId);
  }

  async fetchAll() {
    try {
      const [list, nowPlaying] = await Promise.all([
        this.azuraClient.getStations(),
        this.azuraClient.getNowPlaying(),
      ]);
      if (!Array.isArray(list)) throw new Error("Unexpected /stations response");
      const index = Array.isArray(nowPlaying) ? DataManager.indexByStation(nowPlaying) : new Map();
      const stations = DataManager.identified(list).map((entry) => {
        const playing = index.get(entry.id);
        const url = resolveUrl(entry) || (playing ? resolveUrl(playing.station) : "");
        return DataManager.makeStation(entry, url, playing ? DataManager.songsOf(playing) : DataManager.noData());
      });
      stations.sort(DataManager.byId);
      if (stations.length === 0) throw new Error("No stations found");
      this.stations = stations;
      for (const station of stations) {
        // Warms the web view's cache; nothing waits for it.
        if (station.nowPlaying.art) new Image().src = station.nowPlaying.art;
      }
      return true;
    } catch (error) {
      console.error("[DataManager] Load Failed:", error);
      if (this.stations.length === 0) this.stations = getMockStations();
      return false;
    }
  }

  // Re-reads the station list; replaces it only when ids, names or addresses changed.
  async refreshStations() {
    try {
      const list = await this.azuraClient.getStations();
      if (!Array.isArray(list)) return false;
      const entries = DataManager.identified(list);
      // An answer of which no entry is usable counts as empty: the list stays.
      if (entries.length === 0) return false;
      const known = new Map(this.stations.map((station) => [station.id, station]));
      const stations = entries.map((entry) => {
        const old = known.get(entry.id);
        const url = resolveUrl(entry) || (old ? old.url : "");
        return DataManager.makeStation(entry, url, old || DataManager.noData());
      });
      stations.sort(DataManager.byId);
      if (DataManager.signature(stations) === DataManager.signature(this.stations)) return false;
      console.log("[DataManager] Station list changed");
      this.stations = stations;
      return true;
    } catch (error) {
      console.warn("[DataManager] Station refresh failed:", error);
      return false;
    }
  }

  async updateMetadata() {
    try {
      const list = await this.azuraClient.getNowPlaying();
      if (!Array.isArray(list)) throw new Error("Unexpected /nowplaying response");
      const index = DataManager.indexByStation(list);
      const now = Date.now() / 1000;
      for (const station of this.stations) {
        const entry = index.get(station.id);
        if (!entry) continue;
        const update = DataManager.songsOf(entry);
        const changed = DataManager.songKey(update.nowPlaying) !== DataManager.songKey(station.nowPlaying);
        const lag = radioPlayer && radioPlayer.isPlayingStation(station.id) ? radioPlayer.getLag() : 0;
        const showAt = (update.nowPlaying.playedAt || now) + lag;
        if (changed && showAt > now) {
          station.pending = { ...update, showAt };
        } else {
          station.pending = null;
          Object.assign(station, update);
        }
      }
    } catch (error) {
      console.error("[DataManager] Metadata Update Failed:", error);
    }
  }

  applyPending() {
    const now = Date.now() / 1000;
    let applied = false;
    for (const station of this.stations) {
      const pending = station.pending;
      if (!pending || pending.showAt > now) continue;
      station.nowPlaying = pending.nowPlaying;
      station.nextPlaying = pending.nextPlaying;
      station.history = pending.history;
      station.pending = null;
      applied = true;
    }
    return applied;
  }

  songEndsAt(id) {
    const station = this.getStationById(id);
    return (station && station.nowPlaying && station.nowPlaying.endsAt) || null;
  }

  // Keys of the songs on air and next, in every form the callers of the media provider use.
  songKeysInUse() {
    const keys = [];
    for (const station of this.stations) {
      const songs = [station.nowPlaying, station.nextPlaying];
      if (station.pending) songs.push(station.pending.nowPlaying, station.pending.nextPlaying);
      for (const song of songs) {
        if (!song) continue;
        if (song.id) keys.push(song.id);
        keys.push((song.artist || "") + (song.title || ""), (song.artist || "") + "|" + (song.title || ""));
      }
    }
    return keys;
  }

  // Milliseconds until the poll right after the song on air ends, or null for none: the regular
  // poll comes first when the end is 8.5 s or more ahead, and an end 21.5 s or more past is stale.
  static endOfSongWait(endsAt, nowMs) {
    if (!endsAt) return null;
    const wait = endsAt * 1000 - nowMs + 1500;
    if (wait > 0 && wait < DataManager.POLL_MS) return wait;
    if (wait > -20000 && wait <= 0) return 3000;
    return null;
  }

  // Start-up arms the timers once the channel hub and the tuner exist; they run for the life
  // of the page.
  armTimers() {
    if (this.timersArmed) return;
    this.timersArmed = true;
    setInterval(() => this.poll(), DataManager.POLL_MS);
    setInterval(() => this.checkPending(), DataManager.PENDING_MS);
    setInterval(() => this.refreshAndRetune(), DataManager.REFRESH_MS);
    document.addEventListener("visibilitychange", () => {
      if (!document.hidden) this.refreshAndRetune();
    });
  }

  async poll() {
    try {
      await this.updateMetadata();
      DataManager.refreshScreen();
    } catch (error) {
      console.error("[DataManager] Poll failed:", error);
    }
    this.armEndOfSongPoll();
  }

  armEndOfSongPoll() {
    if (this.endOfSongTimer !== null) clearTimeout(this.endOfSongTimer);
    this.endOfSongTimer = null;
    const id = radioPlayer && radioPlayer.isPlaying ? radioPlayer.currentStationId : this.activeStationId;
    const wait = DataManager.endOfSongWait(this.songEndsAt(id), Date.now());
    if (wait === null) return;
    this.endOfSongTimer = setTimeout(() => {
      this.endOfSongTimer = null;
      this.poll();
    }, wait);
  }

  checkPending() {
    if (this.applyPending()) DataManager.refreshScreen();
  }

  async refreshAndRetune() {
    try {
      if (!(await this.refreshStations())) return;
      if (!this.getActiveStation()) this.activeStationId = this.stations[0].id;
      this.retune();
      await this.updateMetadata();
      DataManager.refreshScreen();
    } catch (error) {
      console.warn("[DataManager] Station refresh failed:", error);
    }
  }

  // Gives the new list to the channel hub and the dial; an AM channel that was tuned stays.
  retune() {
    if (!hub || typeof RadioChannel === "undefined") return;
    hub.setBand("fm", RadioChannel.fromStations(this.stations));
    const before = hub.tuned;
    hub.tune(before && before.band !== "fm" ? hub.tunedId : this.activeStationId);
    if (!tuner) return;
    tuner.setChannels("fm", hub.bands.fm);
    const tuned = hub.tuned;
    if (tuned && tuned.band === "fm") tuner.tuneTo(tuned.id, false);
  }

  static refreshScreen() {
    if (typeof updateUI === "function") updateUI();
  }
}
