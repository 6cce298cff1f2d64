// The public AzuraCast API on the radio host, reached through the native HTTP bridge.
console.log("[AzuraClient] Loading...");

class AzuraClient {
  constructor() {
    this.baseUrl = AZURA_CONFIG.BASE_URL;
  }

  getStations() {
    return this.request("/stations?hydrate=1");
  }

  // A new `t` on every poll keeps any cache from answering.
  getNowPlaying() {
    return this.request("/nowplaying?t=" + Date.now());
  }

  async request(path) {
    const url = this.baseUrl + path;
    console.log("[Azura] Request: " + path);
    try {
      const answer = await window.Capacitor.Plugins.CapacitorHttp.get({
        url,
        headers: { "Content-Type": "application/json" },
      });
      if (answer.status >= 400) throw new Error(`HTTP ${answer.status} from ${url}`);
      AzuraClient.report("ok");
      return answer.data;
    } catch (error) {
      AzuraClient.report("err");
      console.error("[Azura] Fail: " + (error && error.message ? error.message : error));
      console.error("[Azura] URL: " + url);
      throw error;
    }
  }

  static report(state) {
    if (window.StatusMonitor) window.StatusMonitor.setAzura(state);
  }
}
