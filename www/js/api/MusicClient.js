// The music host: song pictures and band texts, and likes. Reads go through the native bridge
// first and fall back to the page's own fetch.
console.log("[MusicClient] Loading...");

class MusicClient {
  constructor() {
    this.baseUrl = MUSIC_SERVER_CONFIG.BASE_URL;
  }

  async getEnrichedMetadata(songId) {
    console.log("[MusicClient] getEnrichedMetadata:", songId);
    if (!songId) return null;
    try {
      return await this.read("/song/" + encodeURIComponent(MusicClient.wellFormed(String(songId))));
    } catch (error) {
      console.error("[MusicClient] Fetch Failed:", error);
      MusicClient.report("err");
      return null;
    }
  }

  async sendLike(method, songId, stationId, deviceId) {
    const answer = await window.Capacitor.Plugins.CapacitorHttp.request({
      method,
      url: this.baseUrl + "/like",
      headers: { "Content-Type": "application/json" },
      data: { song_id: songId, station_id: stationId, device_id: deviceId },
    });
    if (answer.status >= 400) throw new Error("HTTP " + answer.status);
    return answer.data;
  }

  async read(endpoint) {
    console.log("[MusicClient] _fetch:", endpoint);
    const url = this.baseUrl + endpoint;
    try {
      console.log("[Music] Request:", endpoint);
      const answer = await window.Capacitor.Plugins.CapacitorHttp.get({
        url,
        headers: { "Content-Type": "application/json" },
      });
      if (answer.status >= 400) throw new Error("HTTP " + answer.status);
      MusicClient.report("ok");
      console.log("[MusicClient] Response:", JSON.stringify(answer.data));
      return MusicClient.pickRecord(answer.data);
    } catch (error) {
      console.warn("[MusicClient] Native Request Failed, using fallback:", error);
      MusicClient.report("err");
      return this.readWithFetch(url);
    }
  }

  async readWithFetch(url) {
    console.log("[MusicClient] Using Fallback Fetch for:", url);
    try {
      const response = await window.fetch(url);
      if (response.status < 200 || response.status > 299) throw new Error("HTTP " + response.status);
      MusicClient.report("ok");
      return MusicClient.pickRecord(await response.json());
    } catch (error) {
      MusicClient.report("err");
      throw error;
    }
  }

  // The song record of an answer: a `data` list's first entry, a `data` object, or the answer
  // itself when it is flat; null when none of these holds one.
  static pickRecord(body) {
    if (body === null || typeof body !== "object") throw new Error("Unreadable answer");
    const data = body.data;
    let record = null;
    if (Array.isArray(data)) {
      if (data.length > 0) record = data[0];
    } else if (data !== undefined && data !== null) {
      record = data;
    }
    const flat = ["song_id", "artist", "artist_image", "album_cover"].some((key) => hostText(body[key]) !== null);
    if (record === null && flat) {
      record = body;
    }
    return record !== null && typeof record === "object" && !Array.isArray(record) ? record : null;
  }

  // Text with every lone surrogate replaced by U+FFFD, as a browser encodes it in an address;
  // encodeURIComponent throws on a lone surrogate.
  static wellFormed(text) {
    return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD");
  }

  static report(state) {
    if (window.StatusMonitor) window.StatusMonitor.setMusic(state);
  }
}
