// Song metadata from the music host, cached in memory by song key, with one lookup per key at
// a time, a fallback record and preloading of the pictures.
console.log("[MediaProvider] Loading...");

class MediaProvider {
  static DEFAULT_COVER = "assets/icon.webp";

  // `keysInUse` names the song keys whose records are on screen or next; they stay cached.
  constructor(keysInUse) {
    this.cache = new Map();
    this.inflight = new Map();
    this.musicClient = new MusicClient();
    this.keysInUse = typeof keysInUse === "function" ? keysInUse : () => [];
    // Bounded, least recently used first: the page runs for days.
    this.maxEntries = 300;
  }

  static fallback(cover) {
    return {
      album_cover: cover || MediaProvider.DEFAULT_COVER,
      artist_images: [],
      artist_banners: [],
      album_images: [],
    };
  }

  getMedia(songId, fallbackCover) {
    if (!songId) return Promise.resolve(MediaProvider.fallback(fallbackCover));
    const cached = this.cache.get(songId);
    if (cached) {
      this.cache.delete(songId);
      this.cache.set(songId, cached);
      if (cached.album_cover && window.imageCache) window.imageCache.get(cached.album_cover);
      return Promise.resolve(cached);
    }
    const running = this.inflight.get(songId);
    if (running) return running;
    const lookup = this.lookup(songId, fallbackCover).finally(() => this.inflight.delete(songId));
    this.inflight.set(songId, lookup);
    return lookup;
  }

  // The members the page reads; one of the wrong type counts as absent. Others stay untouched.
  static clean(record) {
    for (const key of ["album_cover", "artist_image", "band_info", "artist", "song_id"]) {
      if (key in record && hostText(record[key]) === null) delete record[key];
    }
    for (const key of ["artist_images", "artist_banners", "album_images"]) {
      if (key in record) record[key] = hostTextList(record[key]);
    }
    return record;
  }

  async lookup(songId, fallbackCover) {
    try {
      const answer = await this.musicClient.getEnrichedMetadata(songId);
      const record = answer ? MediaProvider.clean(answer) : null;
      if (!record) {
        console.warn("[MediaProvider] No data for:", songId);
        const fallback = MediaProvider.fallback(fallbackCover);
        this.remember(songId, fallback);
        return fallback;
      }
      if (!record.album_cover) {
        record.album_cover = record.artist_image || fallbackCover || MediaProvider.DEFAULT_COVER;
      }
      this.remember(songId, record);
      this.preloadPictures(record);
      console.log("[MediaProvider] Cached:", songId);
      return record;
    } catch (error) {
      console.error("[MediaProvider] Error for", songId, error);
      return MediaProvider.fallback(fallbackCover);
    }
  }

  remember(songId, record) {
    this.cache.set(songId, record);
    if (this.cache.size <= this.maxEntries) return;
    const keep = new Set(this.keysInUse());
    keep.add(songId);
    for (const key of this.cache.keys()) {
      if (this.cache.size <= this.maxEntries) break;
      if (!keep.has(key)) this.cache.delete(key);
    }
  }

  preloadPictures(record) {
    if (!window.imageCache) return;
    const list = (value) => (Array.isArray(value) ? value : []);
    window.imageCache.preload([
      record.album_cover,
      record.artist_image,
      ...list(record.artist_images),
      ...list(record.artist_banners),
      ...list(record.album_images),
    ]);
  }

  // Looks up the records of the next songs ahead of time; nothing waits for them.
  preloadQueue(queue, limit = 7) {
    if (!Array.isArray(queue) || queue.length === 0) return;
    const songs = queue.slice(0, limit);
    console.log("[MediaProvider] Preloading queue:", songs.length, "songs");
    for (const song of songs) {
      if (!song) continue;
      const key = song.song_id || song.id || (song.artist || "") + (song.title || "");
      this.getMedia(key, song.art || song.album_cover);
    }
  }
}
