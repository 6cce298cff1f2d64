"use strict";
// Lint for the page scripts (classic scripts sharing one global scope), the desktop shim, the
// shell's page scripts, the page tests and the Node.js tools.
const js = require("@eslint/js");
const globals = require("globals");
const inlineScript = require("./tools/lint/inline_script.js");

// Globals that the page scripts define for one another, declared once here.
const pageGlobals = Object.fromEntries(
  [
    // Config.js, Utils.js, Settings.js
    "AZURA_CONFIG", "MUSIC_SERVER_CONFIG", "SITE_CONFIG", "isLocal", "useMockData",
    "playMedia", "getShortName", "stationNameHTML", "escapeHTML", "resolveUrl", "parseNowPlaying",
    "songTimes", "parseNextPlaying", "parseHistory", "getMockStations",
    "hostText", "hostNumber", "hostObject", "hostTextList",
    "SETTINGS_KEYS", "Settings",
    // modules
    "ImageCache", "AzuraClient", "MusicClient", "LikeStore", "MediaProvider", "MediaAreaUI",
    "RadioPlayer", "MediaControls", "Tuner", "TUNER_BANDS", "PX_PER_STEP", "RIB_COUNT",
    "LOCK_STEPS", "Equalizer", "EQ_BANDS", "EQ_PRESETS", "EQ_STORE_KEY", "DataManager",
    "UIManager", "StatusMonitorClass", "UpdateNotice", "AppBootstrapper",
    // channels
    "Channel", "channelChanged", "RadioChannel", "FM_FREQS", "VideoStage", "VideoChannel",
    "AM_CLIPS", "AM_BASE", "AM_ARTIST", "AM_EPISODES", "amBandChannels", "ChannelHub",
    // app.js
    "APP_VERSION", "startApp", "updateUI", "updateFooterState", "onTune", "togglePlay",
    "bindUIEvents", "playJingle", "renderBandInfo", "sanitizeInfoHTML", "renderHistoryList",
    "selectStation", "stepStation", "displayStation", "renderTunerPeek", "toggleLike",
    "updateLikeButton", "initDebugConsole",
  ].map((name) => [name, "readonly"]),
);
const pageSingletons = Object.fromEntries(
  ["radioPlayer", "uiManager", "dataManager", "likeStore", "mediaControls", "equalizer", "hub",
    "tuner"].map((name) => [name, "writable"]),
);

const scriptRules = {
  "no-redeclare": ["error", { builtinGlobals: false }],
  "no-unused-vars": ["error", { vars: "local", args: "none", caughtErrors: "none" }],
};

module.exports = [
  { ignores: ["node_modules/**", "build*/**"] },
  js.configs.recommended,
  {
    files: ["www/**/*.js", "desktop/**/*.js", "platform/shell/scripts/**/*.js"],
    languageOptions: {
      sourceType: "script",
      ecmaVersion: 2022,
      globals: { ...globals.browser, ...pageGlobals, ...pageSingletons, Capacitor: "readonly" },
    },
    rules: scriptRules,
  },
  // Inline scripts of pages are linted as www/<page>.html/<n>.js with the page rules above.
  { files: ["www/**/*.html"], processor: inlineScript },
  {
    files: ["tools/**/*.js", "tests/**/*.js", "bench/**/*.js", "eslint.config.js"],
    languageOptions: { sourceType: "commonjs", ecmaVersion: 2022, globals: { ...globals.node } },
  },
  {
    files: ["tools/**/*.mjs", "tests/**/*.mjs", "bench/**/*.mjs"],
    languageOptions: { sourceType: "module", ecmaVersion: 2022, globals: { ...globals.node } },
  },
  {
    // The end-to-end fixture pages: browser scripts sharing report.js.
    files: ["tests/e2e/fixture-www/**/*.js"],
    languageOptions: {
      sourceType: "script",
      ecmaVersion: 2022,
      globals: { ...globals.browser, report: "readonly", REPORT_PORT: "readonly", shellGlobals: "readonly" },
    },
    rules: scriptRules,
  },
  {
    // The bare window's stand-in for the native bridge, run before the page's scripts.
    files: ["bench/bare-page/**/*.js"],
    languageOptions: { sourceType: "script", ecmaVersion: 2022, globals: { ...globals.browser } },
    rules: scriptRules,
  },
  {
    // The invoke benchmark's pages: browser scripts sharing bench.js.
    files: ["bench/invoke-page/**/*.js"],
    languageOptions: {
      sourceType: "script",
      ecmaVersion: 2022,
      globals: { ...globals.browser, invoke: "readonly", now: "readonly", setting: "readonly", report: "readonly" },
    },
    rules: scriptRules,
  },
];
