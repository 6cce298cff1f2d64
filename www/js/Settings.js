// Persistent settings: the native Preferences store, with a localStorage copy for values that
// earlier page versions saved there. Reads come from the in-memory cache filled by `load`.
console.log("[Settings] Loading...");

const SETTINGS_KEYS = [
  "zr_device_id",
  "zr_liked",
  "zr_eq",
  "zr_station",
  "zr_update_checked",
  "zr_update_snooze",
];

const Settings = {
  cache: Object.create(null),
  native: null,

  async load() {
    const plugins = window.Capacitor && window.Capacitor.Plugins;
    this.native = (plugins && plugins.Preferences) || null;
    for (const key of SETTINGS_KEYS) {
      let value = await this.readNative(key);
      if (value === null) {
        value = this.readLocal(key);
        // Move values of earlier page versions into the native store.
        if (value !== null) this.writeNative(key, value, () => {});
      }
      if (value !== null) this.cache[key] = value;
    }
    const keys = Object.keys(this.cache);
    console.log("[Settings] Loaded: " + (keys.length > 0 ? keys.join(", ") : "(none)"));
  },

  get(key) {
    return key in this.cache ? this.cache[key] : null;
  },

  set(key, value) {
    const text = String(value);
    this.cache[key] = text;
    try {
      window.localStorage.setItem(key, text);
    } catch (error) {
      // Storage off or full: the cache and the native store still hold the value.
    }
    this.writeNative(key, text, (error) => console.warn("[Settings] save failed:", error));
  },

  getJSON(key, fallback) {
    const text = this.get(key);
    if (text === null) return fallback;
    try {
      return JSON.parse(text);
    } catch (error) {
      return fallback;
    }
  },

  setJSON(key, value) {
    this.set(key, JSON.stringify(value));
  },

  async readNative(key) {
    if (!this.native) return null;
    try {
      const answer = await this.native.get({ key });
      const value = answer ? answer.value : null;
      return value === null || value === undefined ? null : String(value);
    } catch (error) {
      return null;
    }
  },

  readLocal(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (error) {
      return null;
    }
  },

  // Starts a native write without waiting for it; `onError` gets a rejection.
  writeNative(key, value, onError) {
    if (!this.native) return;
    try {
      Promise.resolve(this.native.set({ key, value })).catch(onError);
    } catch (error) {
      onError(error);
    }
  },
};
