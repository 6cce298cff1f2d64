"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { createPage, scriptList, WWW } = require("./harness");

const SCRIPT_ORDER = [
  "js/Config.js", "js/Utils.js", "js/Settings.js", "js/ImageCache.js", "js/api/AzuraClient.js",
  "js/api/MusicClient.js", "js/Likes.js", "js/MediaProvider.js", "js/MediaAreaUI.js",
  "js/RadioPlayer.js", "js/MediaControls.js", "js/Tuner.js", "js/Equalizer.js",
  "js/DataManager.js", "js/UIManager.js", "js/StatusMonitor.js", "js/UpdateNotice.js",
  "js/AppBootstrapper.js", "js/channels/Channel.js", "js/channels/RadioChannel.js",
  "js/channels/VideoChannel.js", "js/channels/amclips.js", "js/channels/amband.js",
  "js/channels/ChannelHub.js", "app.js",
];
const LOADING_NAMES = {
  "js/Config.js": "Config", "js/Utils.js": "Utils", "js/Settings.js": "Settings",
  "js/ImageCache.js": "ImageCache", "js/api/AzuraClient.js": "AzuraClient",
  "js/api/MusicClient.js": "MusicClient", "js/Likes.js": "Likes",
  "js/MediaProvider.js": "MediaProvider", "js/MediaAreaUI.js": "MediaAreaUI",
  "js/RadioPlayer.js": "RadioPlayer", "js/MediaControls.js": "MediaControls",
  "js/Tuner.js": "Tuner", "js/Equalizer.js": "Equalizer", "js/DataManager.js": "DataManager",
  "js/UIManager.js": "UIManager", "js/UpdateNotice.js": "UpdateNotice",
  "js/AppBootstrapper.js": "AppBootstrapper", "js/channels/Channel.js": "Channel",
  "js/channels/RadioChannel.js": "RadioChannel", "js/channels/VideoChannel.js": "VideoChannel",
  "js/channels/amband.js": "AmBand", "js/channels/ChannelHub.js": "ChannelHub",
};

test("index.html is German and loads the 25 scripts in order at the end of the body", () => {
  const html = fs.readFileSync(path.join(WWW, "index.html"), "utf8");
  const page = createPage();
  assert.equal(page.document.documentElement.lang, "de");
  assert.deepEqual(scriptList(html), SCRIPT_ORDER);
  const body = page.document.body;
  const tail = [...body.children].slice(-SCRIPT_ORDER.length);
  assert.ok(tail.every((element) => element.tagName === "SCRIPT"));
  assert.ok([...body.querySelectorAll("script")].every((s) => !s.type && !s.async && !s.defer));
  for (const id of ["version-text", "status-azura", "status-music", "debug-console",
    "debug-close-btn", "debug-logs", "like-btn"]) {
    assert.ok(page.document.getElementById(id), id);
  }
  assert.match(page.document.getElementById("version-text").textContent, /v\.2\.11\.261015/);
  assert.match(page.document.getElementById("debug-console").textContent, /DEBUG LOGS \(v2\.11\.261015\)/);
  assert.ok(page.document.getElementById("debug-console").classList.contains("hidden"));
});

test("each script logs its loading line first, in load order; the status monitor logs none", () => {
  const page = createPage();
  const expected = page.loaded
    .map((src) => (src === "app.js" ? "[App] Init..." : LOADING_NAMES[src] && `[${LOADING_NAMES[src]}] Loading...`))
    .filter(Boolean);
  assert.deepEqual(page.logs.map((entry) => entry.text), expected);
  assert.ok(page.loaded.includes("js/StatusMonitor.js"));
});

test("loaded page: globals, singletons null, start guard false, settings cache empty", () => {
  const page = createPage();
  assert.equal(page.eval("APP_VERSION"), "2.11.261015");
  for (const name of ["radioPlayer", "uiManager", "dataManager", "likeStore", "mediaControls",
    "equalizer", "hub", "tuner"]) {
    assert.equal(page.eval(name), null, name);
  }
  assert.equal(page.window.appStarted, false);
  assert.ok(page.window.imageCache instanceof page.eval("ImageCache"));
  assert.ok(page.window.StatusMonitor instanceof page.eval("StatusMonitorClass"));
  assert.deepEqual(Object.keys(page.eval("Settings.cache")), []);
  assert.equal(page.eval("isLocal"), false);
  assert.equal(page.eval("useMockData"), false);
});

test("the configuration template takes the radio and music hosts of the build", () => {
  const page = createPage({ hosts: { radio: "127.0.0.1:9001", music: "127.0.0.1:9002" } });
  assert.equal(page.eval("AZURA_CONFIG.BASE_URL"), "https://127.0.0.1:9001/api");
  assert.equal(page.eval("MUSIC_SERVER_CONFIG.BASE_URL"), "https://127.0.0.1:9002/api/v1");
  const template = fs.readFileSync(path.join(WWW, "js", "Config.js.in"), "utf8");
  assert.match(template, /"https:\/\/@ZR_RADIO_HOST@\/api"/);
  assert.match(template, /"https:\/\/@ZR_MUSIC_HOST@\/api\/v1"/);
});

// Input and result of the name and HTML functions.
const TEXT_CASES = {
  getShortName: [
    ["ZENTROVA 80s", "80s"],
    ["zentrova Rock", "Rock"],
    ["Zentrova\t \tSamtklang ", "Samtklang"],
    ["ZENTROVA", "ZENTROVA"],
    ["ZENTROVA   ", "ZENTROVA   "],
    ["ZENTROVARock", "ZENTROVARock"],
    ["Radio ZENTROVA 80s", "Radio ZENTROVA 80s"],
    ["Moxlo", "Moxlo"],
    ["", ""],
    [null, ""],
    [undefined, ""],
  ],
  escapeHTML: [
    [0, "0"],
    [null, ""],
    [undefined, ""],
    ["a & b", "a &amp; b"],
    ["&lt;", "&amp;lt;"],
    [`<img src="x" onerror='y'>`, "&lt;img src=&quot;x&quot; onerror=&#39;y&#39;&gt;"],
    [false, "false"],
  ],
  // decade words keep a lower-case s
  stationNameHTML: [
    ["ZENTROVA 80s", 'ZENTROVA 80<span class="lc">s</span>'],
    ["ZENTROVA 80S", 'ZENTROVA 80<span class="lc">s</span>'],
    ["70s & 00s", '70<span class="lc">s</span> &amp; 00<span class="lc">s</span>'],
    ["1980s", "1980s"],
    ["800s", "800s"],
    ["85s", "85s"],
    ["Rock & Roll", "Rock &amp; Roll"],
    ["<b>90s</b>", '&lt;b&gt;90<span class="lc">s</span>&lt;/b&gt;'],
    [null, ""],
  ],
};

for (const [name, cases] of Object.entries(TEXT_CASES)) {
  test(name, () => {
    const fn = createPage().eval(name);
    for (const [input, expected] of cases) assert.equal(fn(input), expected, String(input));
  });
}

test("status dots: ok, warn and err set one state class; anything else leaves the dot grey", () => {
  const page = createPage();
  const monitor = page.window.StatusMonitor;
  monitor.setAzura("err"); // before init: nothing happens
  const azura = page.document.getElementById("status-azura");
  const music = page.document.getElementById("status-music");
  assert.equal(azura.className, "status-dot status-ok");
  monitor.init();
  const cases = [
    ["err", ["status-err"]],
    ["warn", ["status-warn"]],
    ["ok", ["status-ok"]],
    ["bogus", []],
    [undefined, []],
    ["toString", []],
  ];
  for (const [state, classes] of cases) {
    monitor.setMusic(state);
    const stateClasses = [...music.classList].filter((c) => c.startsWith("status-") && c !== "status-dot");
    assert.deepEqual(stateClasses, classes, String(state));
    assert.ok(music.classList.contains("status-dot"));
  }
  assert.equal(azura.className, "status-dot status-ok", "the other dot is untouched");
});

test("status dots without their elements do nothing", () => {
  const page = createPage({ html: "<!DOCTYPE html><body></body>" });
  page.window.StatusMonitor.init();
  page.window.StatusMonitor.setAzura("err");
  page.window.StatusMonitor.setMusic("ok");
  assert.equal(page.window.StatusMonitor.azuraDot, null);
});

function debugLines(page) {
  return [...page.document.getElementById("debug-logs").children];
}

test("debug console mirrors log, warn and error, newest first, as text", () => {
  const page = createPage();
  page.eval("initDebugConsole()");
  page.eval(`console.log("[Test] one", 2, null, { a: [1] }, undefined);
    console.warn("<b>bold</b>");
    const failure = new Error("boom");
    console.error("[Test] failed:", failure);`);
  const lines = debugLines(page);
  assert.equal(lines.length, 3);
  const time = page.eval("new Date().toLocaleTimeString().split(' ')[0]");
  const [error, warning, info] = lines;
  assert.equal(info.textContent, `[${time}] [Test] one 2 null {"a":[1]} undefined`);
  assert.equal(info.style.color, "rgb(0, 255, 0)");
  assert.equal(warning.textContent, `[${time}] <b>bold</b>`);
  assert.equal(warning.children.length, 0, "markup stays text");
  assert.equal(warning.style.color, "rgb(255, 187, 51)");
  assert.equal(error.style.color, "rgb(255, 68, 68)");
  assert.equal(error.textContent, `[${time}] [Test] failed: boom\n${page.eval("failure.stack")}`);
  assert.equal(info.style.borderBottom, "1px solid rgb(51, 51, 51)");
  assert.equal(info.style.marginBottom, "4px");
  // the original console functions still ran
  assert.deepEqual(page.logged("error", "[Test]"), ["[Test] failed: boom"]);
});

test("debug console: only the first call acts; a line that cannot be built is dropped", () => {
  const page = createPage();
  page.eval("initDebugConsole(); initDebugConsole();");
  page.eval(`const loop = {}; loop.self = loop; console.log("cyclic", loop); console.log("after");`);
  const lines = debugLines(page);
  assert.equal(lines.length, 1, "one line per call, none for the cyclic object");
  assert.match(lines[0].textContent, /\] after$/);
  assert.equal(page.logged("log", "cyclic").length, 1, "the console call itself ran");
});

test("debug console without its list mirrors nothing for the page's life", () => {
  const page = createPage({ html: "<!DOCTYPE html><body><div id='debug-console'></div></body>" });
  const before = page.eval("console.log");
  page.eval("initDebugConsole()");
  assert.equal(page.eval("console.log"), before);
  assert.equal(page.window.consoleShimmed, true);
});

test("debug console keeps the newest 500 lines", () => {
  const page = createPage();
  page.eval("initDebugConsole(); for (let i = 1; i <= 520; i++) console.log('line ' + i);");
  const lines = debugLines(page);
  assert.equal(lines.length, 500);
  assert.match(lines[0].textContent, /line 520$/);
  assert.match(lines[499].textContent, /line 21$/);
});

function bindDebugControls(page) {
  page.eval(`document.getElementById("version-text").addEventListener("click", countDebugTap);
    document.getElementById("debug-close-btn").onclick = closeDebugConsole;`);
  const click = (id) => page.document.getElementById(id).dispatchEvent(
    new page.window.MouseEvent("click", { bubbles: true, cancelable: true }));
  const isOpen = () => !page.document.getElementById("debug-console").classList.contains("hidden");
  return { click, isOpen };
}

test("five taps within 1.5 s of each other open the debug console; CLOSE hides it", async () => {
  const page = createPage();
  const { click, isOpen } = bindDebugControls(page);
  for (let i = 0; i < 4; i += 1) {
    click(i % 2 ? "status-azura" : "version-text"); // taps on the dots count as well
    await page.tick(1400);
  }
  assert.equal(isOpen(), false);
  click("version-text");
  assert.equal(isOpen(), true);

  let bubbled = 0;
  page.document.body.addEventListener("click", () => { bubbled += 1; });
  const event = new page.window.MouseEvent("click", { bubbles: true, cancelable: true });
  page.document.getElementById("debug-close-btn").dispatchEvent(event);
  assert.equal(isOpen(), false);
  assert.equal(event.defaultPrevented, true);
  assert.equal(bubbled, 0);

  // the count started again at 0 after opening: four more taps are not enough
  for (let i = 0; i < 4; i += 1) click("version-text");
  assert.equal(isOpen(), false);
  click("version-text");
  assert.equal(isOpen(), true);
});

test("a gap longer than 1.5 s starts the count again", async () => {
  const page = createPage();
  const { click, isOpen } = bindDebugControls(page);
  for (let i = 0; i < 4; i += 1) click("version-text");
  await page.tick(1501);
  click("version-text");
  assert.equal(isOpen(), false);
  for (let i = 0; i < 3; i += 1) click("version-text");
  assert.equal(isOpen(), false);
  click("version-text");
  assert.equal(isOpen(), true);
});
