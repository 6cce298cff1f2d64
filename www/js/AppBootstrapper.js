// The first load behind the splash: stations, the start station's texts and its first cover,
// then a background preload of every station's cover.
console.log("[AppBootstrapper] Loading...");

class AppBootstrapper {
  static DEFAULT_COVER = "assets/icon.webp";
  static PICTURE_WAIT_MS = 5000;
  static SPLASH_FADE_MS = 500;

  constructor(dataManager, uiManager) {
    this.dataManager = dataManager;
    this.uiManager = uiManager;
  }

  // Resolves true after a full first load and false after a failure; never rejects.
  async boot() {
    console.log("[Bootstrapper] Starting v1.89...");
    try {
      if (window.imageCache) await window.imageCache.init();
      console.log("[Bootstrapper] Fetching stations...");
      const loaded = await this.dataManager.fetchAll();
      const stations = this.dataManager.stations || [];
      if (stations.length === 0) throw new Error("No stations loaded");
      if (!loaded) {
        console.warn("[Bootstrapper] AzuraCast unreachable - continuing with fallback stations");
        this.uiManager.showStatus("Offline - Demo-Daten");
      }
      console.log(`[Bootstrapper] ${stations.length} stations loaded`);

      const start = AppBootstrapper.startStation(stations);
      const key = DataManager.songKey(start.nowPlaying);
      console.log(`[Bootstrapper] Loading cover for: ${key}`);
      const media = await this.dataManager.mediaProvider.getMedia(key, AppBootstrapper.fallbackCover(start));
      await this.showFirstCover((media && media.album_cover) || AppBootstrapper.fallbackCover(start));
      const area = this.uiManager.mediaArea;

      this.dataManager.activeStationId = start.id;
      this.uiManager.updateMetadataUI(start);
      if (area) area.updateInfo((media && media.band_info) || null);
      AppBootstrapper.hideSplash();
      this.preloadAll(stations);
      console.log("[Bootstrapper] Ready!");
      return true;
    } catch (error) {
      console.error("[Bootstrapper] Failed:", error);
      AppBootstrapper.hideSplash();
      if (this.uiManager) this.uiManager.showStatus("Fehler beim Laden");
      return false;
    }
  }

  // The station tuned last (setting zr_station), else the lowest id.
  static startStation(stations) {
    const wanted = Number(Settings.get("zr_station")) || 0;
    return stations.find((station) => station.id === wanted) || stations[0];
  }

  static fallbackCover(station) {
    const song = station.nowPlaying;
    return (song && song.art) || AppBootstrapper.DEFAULT_COVER;
  }

  // The cover on both layers once it has loaded, or failed, or after 5 s.
  async showFirstCover(wanted) {
    const cover = await AppBootstrapper.localCover(wanted);
    const shown = (async () => {
      await AppBootstrapper.waitForPicture(cover);
      if (this.uiManager.mediaArea) this.uiManager.mediaArea.setImageDirect(cover);
    })();
    // A blob address of the cache stays valid while it loads, until the layers show it.
    await (cover !== wanted ? window.imageCache.holdWhile(cover, shown) : shown);
  }

  // A picture from the web goes through the image cache, which hands back a local address.
  static async localCover(address) {
    console.log(`[Bootstrapper] Cover: ${address.slice(0, 60)}`);
    if (address.includes("assets/") || !window.imageCache) return address;
    return (await window.imageCache.get(address)) || address;
  }

  // Until the picture has loaded or failed, for 5 s at the most; the in-app icon needs no wait.
  static async waitForPicture(address) {
    if (!address || address.includes("assets/icon.webp")) return;
    const loading = MediaAreaUI.loadPicture(address).then((loaded) => {
      if (!loaded) console.warn(`[Bootstrapper] Image failed: ${address}`);
    });
    await MediaAreaUI.within(loading, AppBootstrapper.PICTURE_WAIT_MS);
  }

  static hideSplash() {
    const splash = document.getElementById("splash-screen");
    if (!splash) return;
    splash.classList.add("fade-out");
    setTimeout(() => {
      splash.style.display = "none";
    }, AppBootstrapper.SPLASH_FADE_MS);
  }

  // Every station's cover, all at once, so that tuning shows a local picture; nobody waits.
  preloadAll(stations) {
    console.log("[Bootstrapper] Preloading all stations...");
    const provider = this.dataManager.mediaProvider;
    const jobs = stations.filter((station) => station.nowPlaying).map(async (station) => {
      try {
        const media = await provider.getMedia(DataManager.songKey(station.nowPlaying),
          AppBootstrapper.fallbackCover(station));
        if (media && media.album_cover && window.imageCache) await window.imageCache.get(media.album_cover);
      } catch (error) {
        console.warn(`[Bootstrapper] Preload failed for station ${station.id}`, error);
      }
    });
    Promise.all(jobs).then(() => console.log("[Bootstrapper] All stations preloaded"));
  }
}
