// The cover area: two stacked picture layers that crossfade, the slideshow of a song's
// pictures and the info overlay with the band text.
console.log("[MediaAreaUI] Loading...");

class MediaAreaUI {
  static FALLBACK = "assets/icon.webp";
  static LOAD_LIMIT_MS = 5000;
  static SLIDE_MS = 8000;

  constructor() {
    this.slideshowImages = [];
    this.slideshowIndex = 0;
    this.slideshowTimer = null;
    this.currentUrl = null;
    // Counts picture requests, so that a slow picture never covers a newer one.
    this.requests = 0;
    this.frontLayer = null;
    this.backLayer = null;
    this.findLayers();
    this.artContainer = document.getElementById("art-container");
    this.infoOverlay = document.getElementById("info-overlay");
    this.infoContent = document.getElementById("info-content");
  }

  findLayers() {
    this.frontLayer = document.getElementById("art-layer-front");
    this.backLayer = document.getElementById("art-layer-back");
    return Boolean(this.frontLayer && this.backLayer);
  }

  // Loads a picture in a detached image: true when it loaded, false when it failed.
  static loadPicture(address) {
    return new Promise((resolve) => {
      const picture = new Image();
      picture.onload = () => resolve(true);
      picture.onerror = () => resolve(false);
      picture.src = address;
    });
  }

  // The outcome of `promise`, or `fallback` when it has not settled within `ms`.
  static within(promise, ms, fallback) {
    let timer = null;
    const limit = new Promise((resolve) => {
      timer = setTimeout(() => resolve(fallback), ms);
    });
    return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
  }

  // The cover first, each further picture followed by the cover again when there are several.
  static pictureList(data) {
    const primary = data.album_cover || "";
    const list = (value) => (Array.isArray(value) ? value : []);
    const secondary = [];
    for (const url of [...list(data.artist_images), data.artist_image, ...list(data.album_images)]) {
      if (url && typeof url === "string" && !secondary.includes(url)) secondary.push(url);
    }
    if (primary && secondary.length === 1) return [primary, secondary[0]];
    if (primary && secondary.length > 1) return [primary, ...secondary.flatMap((url) => [url, primary])];
    if (secondary.length > 0) return secondary;
    return primary ? [primary] : [];
  }

  update(data) {
    this.stopSlideshow();
    this.slideshowImages = [];
    if (!data) {
      console.log("[MediaAreaUI] No data, showing fallback");
      this.setImage(MediaAreaUI.FALLBACK);
      this.updateInfo(null);
      if (this.artContainer) this.artContainer.classList.remove("music-server-active");
      return;
    }
    const pictures = MediaAreaUI.pictureList(data);
    console.log(`[MediaAreaUI] Images: ${pictures.length}, Primary: ${String(data.album_cover || "").slice(0, 50)}`);
    this.slideshowImages = pictures;
    if (pictures.length > 1) this.startSlideshow();
    else this.setImage(pictures[0] || MediaAreaUI.FALLBACK);
    if (this.artContainer) {
      this.artContainer.classList.toggle("music-server-active", pictures.length > 1 || Boolean(data.band_info));
    }
    this.updateInfo(data.band_info);
  }

  async setImage(url) {
    const wanted = url || MediaAreaUI.FALLBACK;
    this.requests += 1;
    const request = this.requests;
    if (wanted === this.currentUrl) return true;
    let address = wanted;
    if (window.imageCache && !wanted.includes("assets/")) {
      try {
        address = (await window.imageCache.get(wanted)) || wanted;
      } catch (error) {
        console.warn("[MediaAreaUI] Cache failed, using direct URL");
        address = wanted;
      }
    }
    if (!(this.frontLayer && this.backLayer) && !this.findLayers()) {
      console.warn("[MediaAreaUI] Image layers not found!");
      return false;
    }
    let loading = MediaAreaUI.loadPicture(address).then((loaded) => {
      if (!loaded) console.warn(`[MediaAreaUI] Failed to load: ${wanted}`);
      // A newer request has the say: what an older one loads, or fails to load, changes nothing.
      if (request !== this.requests) return false;
      if (loaded) this.crossfadeTo(address, wanted);
      else if (wanted !== MediaAreaUI.FALLBACK) this.setImage(MediaAreaUI.FALLBACK);
      return loaded;
    });
    // A blob address of the cache stays valid until the layer shows it or it is not wanted.
    if (address !== wanted) loading = window.imageCache.holdWhile(address, loading);
    return MediaAreaUI.within(loading, MediaAreaUI.LOAD_LIMIT_MS, false);
  }

  // The back layer takes the picture and fades in on top; the layers then swap roles.
  crossfadeTo(address, url) {
    const incoming = this.backLayer;
    const outgoing = this.frontLayer;
    incoming.src = address;
    incoming.classList.add("active");
    outgoing.classList.remove("active");
    this.frontLayer = incoming;
    this.backLayer = outgoing;
    this.currentUrl = url;
  }

  setImageDirect(url) {
    const address = url || MediaAreaUI.FALLBACK;
    if (!(this.frontLayer && this.backLayer) && !this.findLayers()) return;
    this.requests += 1;
    this.frontLayer.src = address;
    this.frontLayer.classList.add("active");
    this.backLayer.src = address;
    this.backLayer.classList.remove("active");
    this.currentUrl = address;
  }

  startSlideshow() {
    this.stopSlideshow();
    this.slideshowIndex = 0;
    if (this.slideshowImages.length === 0) return;
    this.setImage(this.slideshowImages[0]);
    this.slideshowTimer = setInterval(() => {
      if (this.slideshowImages.length === 0) return;
      this.slideshowIndex = (this.slideshowIndex + 1) % this.slideshowImages.length;
      this.setImage(this.slideshowImages[this.slideshowIndex]);
    }, MediaAreaUI.SLIDE_MS);
  }

  stopSlideshow() {
    if (this.slideshowTimer !== null) clearInterval(this.slideshowTimer);
    this.slideshowTimer = null;
  }

  toggleInfoMode() {
    if (this.infoOverlay) this.infoOverlay.classList.toggle("hidden");
  }

  // The band text is shown only as the sanitised fragment, never as raw markup.
  updateInfo(text) {
    const content = this.infoContent;
    if (!content) return;
    content.replaceChildren();
    if (!text) content.textContent = "No information available.";
    else if (typeof sanitizeInfoHTML === "function") content.appendChild(sanitizeInfoHTML(String(text)));
    else content.textContent = String(text);
  }
}
