// Likes of songs on air: the device id and the list of liked songs, kept in the settings, and
// the optimistic toggle that sends a like to the music host.
console.log("[Likes] Loading...");

class LikeStore {
  static MAX_LIKES = 500;

  constructor(musicClient) {
    this.musicClient = musicClient;
    this.deviceId = Settings.get("zr_device_id");
    if (!this.deviceId) {
      this.deviceId = LikeStore.makeDeviceId();
      Settings.set("zr_device_id", this.deviceId);
    }
    const liked = Settings.getJSON("zr_liked", []);
    this.liked = Array.isArray(liked) ? liked.filter((key) => typeof key === "string") : [];
  }

  static makeDeviceId() {
    try {
      if (window.crypto && typeof window.crypto.randomUUID === "function") {
        return window.crypto.randomUUID();
      }
    } catch (error) {
      // No secure context: fall through to the time-based id.
    }
    return "d-" + Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 12);
  }

  static key(stationId, songId) {
    return stationId + ":" + songId;
  }

  isLiked(stationId, songId) {
    return this.liked.includes(LikeStore.key(stationId, songId));
  }

  // Changes the list at once; resolves to the new state, or null after a refusal, which
  // undoes the change against the list as it is by then.
  async toggle(stationId, songId) {
    const key = LikeStore.key(stationId, songId);
    const wasLiked = this.liked.includes(key);
    this.without(key);
    if (!wasLiked) this.liked.push(key);
    this.save();
    try {
      await this.musicClient.sendLike(wasLiked ? "DELETE" : "POST", songId, stationId, this.deviceId);
      return !wasLiked;
    } catch (error) {
      console.warn("[Likes] Server refused:", error);
      this.without(key);
      if (wasLiked) this.liked.push(key);
      this.save();
      return null;
    }
  }

  without(key) {
    this.liked = this.liked.filter((entry) => entry !== key);
  }

  save() {
    if (this.liked.length > LikeStore.MAX_LIKES) {
      this.liked = this.liked.slice(-LikeStore.MAX_LIKES);
    }
    Settings.setJSON("zr_liked", this.liked);
  }
}
