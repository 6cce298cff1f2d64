// Pictures from the web, kept in IndexedDB for an hour and handed out as blob addresses.
console.log("[ImageCache] Loading...");

class ImageCache {
  // The page's own fetch gives up as a native request does: without an answer within 30 s, or
  // when the body brings no byte for 120 s. So every fetch settles by itself.
  static ANSWER_MS = 30000;
  static BODY_STALL_MS = 120000;

  constructor() {
    this.dbName = "ZentrovaImageCache";
    this.storeName = "images";
    this.maxAge = 60 * 60 * 1000;
    this.db = null;
    this.opening = null;
    // Web address -> blob address, least recently used first. Bounded: the page runs for days.
    this.memoryCache = new Map();
    this.maxMemoryEntries = 300;
    // Blob addresses dropped from the map while still on screen or held; revoked once nothing
    // shows or holds them. While there are any, what the document shows is watched.
    this.retired = new Set();
    this.documentWatch = null;
    // Blob address -> how many callers still load it in a detached picture.
    this.holds = new Map();
    // When expired records were last removed: the page runs for days, so not only at opening.
    this.lastCleanup = 0;
  }

  init() {
    if (this.db) return Promise.resolve();
    if (!this.opening) {
      this.opening = this.open().finally(() => {
        this.opening = null;
      });
    }
    return this.opening;
  }

  open() {
    return new Promise((resolve) => {
      const failed = (error) => {
        console.error("[ImageCache] Failed to open IndexedDB", error);
        resolve();
      };
      let request;
      try {
        request = window.indexedDB.open(this.dbName, 1);
      } catch (error) {
        failed(error);
        return;
      }
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(this.storeName)) {
          db.createObjectStore(this.storeName, { keyPath: "url" });
          console.log("[ImageCache] Store created");
        }
      };
      request.onsuccess = () => {
        this.db = request.result;
        console.log("[ImageCache] IndexedDB ready");
        this.startCleanup();
        resolve();
      };
      request.onerror = () => failed(request.error);
    });
  }

  isExpired(record, now) {
    return !(now - record.timestamp <= this.maxAge);
  }

  startCleanup() {
    this.lastCleanup = Date.now();
    this.cleanup();
  }

  // A new record comes in: once an hour after the last walk, another one starts; nobody waits.
  cleanupIfDue() {
    if (this.db && Date.now() - this.lastCleanup >= this.maxAge) this.startCleanup();
  }

  // Deletes every expired record in one walk; resolves when the walk has ended.
  cleanup() {
    return new Promise((resolve) => {
      const failed = (error) => {
        console.warn("[ImageCache] Cleanup failed", error);
        resolve();
      };
      try {
        const now = Date.now();
        const tx = this.db.transaction(this.storeName, "readwrite");
        const walk = tx.objectStore(this.storeName).openCursor();
        walk.onsuccess = () => {
          const cursor = walk.result;
          if (!cursor) return;
          try {
            const record = cursor.value;
            if (this.isExpired(record, now)) {
              cursor.delete();
              console.log("[ImageCache] Expired: " + String(record.url).slice(0, 30) + "...");
            }
            cursor.continue();
          } catch (error) {
            failed(error);
          }
        };
        walk.onerror = () => failed(walk.error);
        tx.oncomplete = () => resolve();
        tx.onabort = () => resolve();
      } catch (error) {
        failed(error);
      }
    });
  }

  get(url) {
    if (!url) return Promise.resolve(null);
    if (!/^https?:\/\//.test(url)) return Promise.resolve(url);
    const known = this.memoryCache.get(url);
    if (known) {
      this.memoryCache.delete(url);
      this.memoryCache.set(url, known);
      return Promise.resolve(known);
    }
    return this.lookup(url);
  }

  // One address's way to a blob address: the database, else the web; the web address itself
  // when the picture cannot be had. Asks under way at the same time each fetch and store their
  // picture; the one that finishes last stands in the record and in the memory map.
  async lookup(url) {
    try {
      const record = await this.readRecord(url);
      const kept = Boolean(record && record.blob && !this.isExpired(record, Date.now()));
      const blob = kept ? record.blob : await this.fetchPicture(url);
      if (!kept) {
        await this.storeRecord(url, blob);
        this.cleanupIfDue();
      }
      const address = this.remember(url, blob);
      console.log("[ImageCache] " + (kept ? "HIT: " : "CACHED: ") + url.slice(0, 50) + "...");
      return address;
    } catch (error) {
      console.warn("[ImageCache] Fetch failed:", url, error);
      return url;
    }
  }

  preload(urls) {
    const list = Array.isArray(urls) ? urls.filter(Boolean) : [];
    return Promise.allSettled(list.map((url) => this.get(url))).then(() => undefined);
  }

  async fetchPicture(url) {
    try {
      const answer = await window.Capacitor.Plugins.CapacitorHttp.get({ url, responseType: "blob" });
      if (answer && answer.status === 200 && answer.data) {
        const type = ImageCache.header(answer.headers, "content-type") || "image/webp";
        return ImageCache.decodeBase64(answer.data, type);
      }
    } catch (error) {
      console.warn("[ImageCache] CapacitorHttp failed, using fetch");
    }
    return ImageCache.fetchDirect(url);
  }

  // The page's own fetch of a picture, given up when the host keeps it waiting.
  static async fetchDirect(url) {
    const control = new AbortController();
    let timer = null;
    const giveUpAfter = (ms, what) => {
      clearTimeout(timer);
      timer = setTimeout(() => control.abort(new Error(what + " for " + ms / 1000 + " s")), ms);
    };
    try {
      giveUpAfter(ImageCache.ANSWER_MS, "No answer");
      const response = await window.fetch(url, { signal: control.signal });
      if (response.status < 200 || response.status > 299) throw new Error("HTTP " + response.status);
      // A 204 and the like have no body: an empty picture, as the answer says.
      const parts = response.body
        ? await ImageCache.readBody(response.body, () => giveUpAfter(ImageCache.BODY_STALL_MS, "No byte"))
        : [];
      return new Blob(parts, { type: response.headers.get("content-type") || "" });
    } finally {
      clearTimeout(timer);
    }
  }

  // The parts of a response body, read to its end; `watch` runs before each read.
  static async readBody(body, watch) {
    const reader = body.getReader();
    const parts = [];
    for (;;) {
      watch();
      const { done, value } = await reader.read();
      if (done) return parts;
      parts.push(value);
    }
  }

  static header(headers, name) {
    if (!headers) return "";
    const key = Object.keys(headers).find((candidate) => candidate.toLowerCase() === name);
    return key ? String(headers[key]) : "";
  }

  static decodeBase64(text, type) {
    const binary = window.atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return new Blob([bytes], { type });
  }

  readRecord(url) {
    if (!this.db) return Promise.resolve(null);
    return new Promise((resolve) => {
      try {
        const request = this.db.transaction(this.storeName, "readonly")
          .objectStore(this.storeName).get(url);
        request.onsuccess = () => resolve(request.result || null);
        request.onerror = () => resolve(null);
      } catch (error) {
        resolve(null);
      }
    });
  }

  // Resolves true once the record is stored, false when it could not be.
  storeRecord(url, blob) {
    if (!this.db) return Promise.resolve(false);
    return new Promise((resolve) => {
      try {
        const tx = this.db.transaction(this.storeName, "readwrite");
        tx.objectStore(this.storeName).put({ url, blob, timestamp: Date.now() });
        tx.oncomplete = () => resolve(true);
        tx.onerror = () => resolve(false);
        tx.onabort = () => resolve(false);
      } catch (error) {
        resolve(false);
      }
    });
  }

  remember(url, blob) {
    const address = URL.createObjectURL(blob);
    const previous = this.memoryCache.get(url);
    this.memoryCache.delete(url);
    this.memoryCache.set(url, address);
    if (previous) this.release(previous);
    for (const [oldest, oldAddress] of this.memoryCache) {
      if (this.memoryCache.size <= this.maxMemoryEntries) break;
      this.memoryCache.delete(oldest);
      this.release(oldAddress);
    }
    this.releaseRetired();
    return address;
  }

  // A blob address that a caller loads in a detached picture stays valid until `work` has
  // settled: by then the document shows it, or nobody wants it any more. Answers `work`.
  holdWhile(address, work) {
    this.holds.set(address, (this.holds.get(address) || 0) + 1);
    return Promise.resolve(work).finally(() => {
      const count = this.holds.get(address) - 1;
      if (count > 0) {
        this.holds.set(address, count);
        return;
      }
      this.holds.delete(address);
      if (this.retired.has(address)) this.release(address);
    });
  }

  // Revokes a blob address unless the document shows it or a caller holds it; then it waits
  // in `retired` until the document lets go of it or the hold ends.
  release(address) {
    if (this.holds.has(address) || ImageCache.isShown(address)) {
      this.retired.add(address);
      this.watchDocument();
      return;
    }
    this.retired.delete(address);
    URL.revokeObjectURL(address);
    if (this.retired.size === 0) this.unwatchDocument();
  }

  // Looks at the waiting addresses again: those that nothing shows or holds any more go.
  releaseRetired() {
    for (const address of this.retired) this.release(address);
  }

  // Every change of a picture source, and every element added or removed, looks at the waiting
  // addresses again. Not inline styles: the dial changes them on every frame while it turns; a
  // background that lets go of an address is seen with the next picture.
  watchDocument() {
    if (this.documentWatch) return;
    this.documentWatch = new MutationObserver(() => this.releaseRetired());
    this.documentWatch.observe(document, { subtree: true, childList: true, attributeFilter: ["src"] });
  }

  unwatchDocument() {
    if (!this.documentWatch) return;
    this.documentWatch.disconnect();
    this.documentWatch = null;
  }

  // The page shows pictures as img sources and as inline background images.
  static isShown(address) {
    for (const img of document.images) {
      if (img.getAttribute("src") === address) return true;
    }
    for (const element of document.querySelectorAll("[style*='blob:']")) {
      if (element.style.backgroundImage.includes(address)) return true;
    }
    return false;
  }
}

window.imageCache = new ImageCache();
