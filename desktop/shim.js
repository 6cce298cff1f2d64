// Desktop shim: the phone plug-ins CapacitorHttp, Preferences and MediaSession on top of the
// native commands and the shell's events. Runs before any page script in the main window.
(function () {
  "use strict";

  const FALLBACK_COVER = "https://@ZR_WEB_HOST@/apple-icon.png";
  const handlers = new Map();
  const ACTION = new Map([
    ["next", "nexttrack"],
    ["previous", "previoustrack"],
  ]);
  let state = "none";
  let mini = { station: "", title: "", artist: "", cover: FALLBACK_COVER, state: "none" };
  let listening = false;

  // The shell's facilities, looked up when used: the shell may install them after this script.
  function invoke(command, args) {
    return window.__SHELL__.core.invoke(command, args);
  }

  function pushMini() {
    window.__SHELL__.event.emit("mini-state", mini);
  }

  function dispatch(event) {
    let action = ACTION.has(event.payload) ? ACTION.get(event.payload) : event.payload;
    if (action === "toggle") {
      action = state === "playing" ? "pause" : "play";
    }
    const handler = handlers.get(action);
    if (typeof handler === "function") {
      handler();
    }
  }

  function listen() {
    listening = true;
    window.__SHELL__.event.listen("media-action", dispatch);
    window.__SHELL__.event.listen("mini-ready", pushMini);
  }

  // Only http and https pictures on outside hosts reach the mini page and the media overlay.
  function cover(artwork) {
    const src = artwork && artwork[0] && artwork[0].src;
    if (!src) {
      return FALLBACK_COVER;
    }
    let url;
    try {
      url = new URL(src, window.location.href);
    } catch {
      return FALLBACK_COVER;
    }
    const host = url.hostname.toLowerCase();
    const web = url.protocol === "http:" || url.protocol === "https:";
    if (web && host !== "localhost" && !host.endsWith(".localhost")) {
      return url.href;
    }
    return FALLBACK_COVER;
  }

  const CapacitorHttp = {
    request(opts) {
      return invoke("http_request", { req: opts });
    },
    get(opts) {
      return invoke("http_request", { req: { ...opts, method: "GET" } });
    },
  };

  const Preferences = {
    get({ key }) {
      return invoke("prefs_get", { key }).then((value) => ({ value }));
    },
    set({ key, value }) {
      return invoke("prefs_set", { key, value: String(value) });
    },
  };

  const MediaSession = {
    setActionHandler({ action }, fn) {
      handlers.set(action, fn);
      if (!listening) {
        listen();
      }
      return Promise.resolve();
    },
    setMetadata(m) {
      mini = {
        station: m.album || "",
        title: m.title || "",
        artist: m.artist || "",
        cover: cover(m.artwork),
        state: mini.state,
      };
      pushMini();
      return invoke("media_set_metadata", {
        meta: {
          title: m.title || null,
          artist: m.artist || null,
          album: m.album || null,
          cover: mini.cover,
        },
      });
    },
    setPlaybackState({ playbackState }) {
      state = playbackState;
      mini = { ...mini, state: playbackState };
      pushMini();
      return invoke("media_set_state", { state: playbackState });
    },
  };

  window.Capacitor = {
    isNativePlatform: () => true,
    getPlatform: () => "desktop",
    Plugins: { CapacitorHttp, Preferences, MediaSession },
  };
})();
