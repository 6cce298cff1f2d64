"use strict";
// Test harness for the page scripts.
//
// `createPage(options)` builds one jsdom window from www/index.html (or `options.html`) and
// loads into it, as classic scripts sharing one global scope, the scripts that index.html
// lists, in their order, skipping those not written yet. `js/Config.js` is made from
// www/js/Config.js.in with the test hosts and publisher, as the build does. Before the first
// script runs, the window gets:
// - `window.Capacitor`: the fake of fakes/capacitor.js (`options.capacitor`: its options, or
//   false for a page without the shim); reach it as page.http, page.prefs, page.media;
// - `window.fetch`: the page's own fetch over its own routes, page.web (fakes/network.js);
// - `window.indexedDB`: fake-indexeddb (`options.indexedDB`: a factory to share between pages,
//   so that a second page is a restart of the first; false for none);
// - a fake clock, page.clock (fakes/clock.js): Date, performance.now, timers and animation
//   frames stand still until `await page.tick(ms)`;
// - `URL.createObjectURL`/`revokeObjectURL`, recorded in page.objectUrls; `Blob` is Node's,
//   so that IndexedDB keeps the bytes of stored blobs;
// - a console that records every call in page.logs (set ZR_PAGE_LOG=1 to print them too).
// DOMContentLoaded listeners that the page adds to its document are held until
// `page.ready()` fires them, so a page starts only when the test says so.
// The script-scope globals (let, const, class) are read and written with `page.eval(code)`;
// `page.plain(code)` gives the result as plain Node data (JSON round trip), for deepEqual;
// `page.set(name, value)` assigns one (a page singleton, say) a value from the test.
// Scripts run before DOMContentLoaded, as at the end of a real body.
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { JSDOM } = require("jsdom");
const { IDBFactory, IDBKeyRange } = require("fake-indexeddb");
const { createCapacitor } = require("./fakes/capacitor");
const { Routes, createFetch } = require("./fakes/network");
const { FakeClock, settle } = require("./fakes/clock");

const WWW = path.join(__dirname, "..", "..", "www");
const PAGE_URL = "http://app.localhost/index.html";
const TEST_HOSTS = { radio: "127.0.0.1:8443", music: "127.0.0.1:8444", web: "127.0.0.1:8445" };
const TEST_PUBLISHER = "Zentrova Test Media";
// 2026-01-15 12:00:00 UTC
const START_MS = Date.UTC(2026, 0, 15, 12, 0, 0);

function readIndexHtml() {
  return fs.readFileSync(path.join(WWW, "index.html"), "utf8");
}

// The script addresses of index.html, in order.
function scriptList(html = readIndexHtml()) {
  const dom = new JSDOM(html);
  return [...dom.window.document.querySelectorAll("script[src]")].map((s) => s.getAttribute("src"));
}

function configScript(hosts, publisher) {
  return fs.readFileSync(path.join(WWW, "js", "Config.js.in"), "utf8")
    .replaceAll("@ZR_RADIO_HOST@", hosts.radio)
    .replaceAll("@ZR_MUSIC_HOST@", hosts.music)
    .replaceAll("@ZR_WEB_HOST@", hosts.web)
    .replaceAll("@ZR_PUBLISHER_NAME@", publisher);
}

// The source of one listed script, or null when it does not exist yet.
function scriptSource(src, hosts, publisher) {
  if (src === "js/Config.js") return configScript(hosts, publisher);
  const file = path.join(WWW, src);
  return fs.existsSync(file) ? fs.readFileSync(file, "utf8") : null;
}

function logText(value) {
  if (typeof value === "string") return value;
  if (value && typeof value === "object" && typeof value.message === "string") return value.message;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function recordingConsole(logs) {
  const print = process.env.ZR_PAGE_LOG === "1";
  const entry = (level) => (...args) => {
    const text = args.map(logText).join(" ");
    logs.push({ level, args, text });
    if (print) process.stderr.write(`[page ${level}] ${text}\n`);
  };
  return { log: entry("log"), info: entry("info"), warn: entry("warn"), error: entry("error"),
    debug: entry("debug") };
}

function installObjectUrls(window) {
  const objectUrls = { live: new Map(), revoked: new Set(), made: 0 };
  window.URL.createObjectURL = (blob) => {
    objectUrls.made += 1;
    const address = `blob:${new URL(PAGE_URL).origin}/${objectUrls.made}`;
    objectUrls.live.set(address, blob);
    return address;
  };
  window.URL.revokeObjectURL = (address) => {
    objectUrls.live.delete(address);
    objectUrls.revoked.add(address);
  };
  return objectUrls;
}

// Holds the document's DOMContentLoaded listeners; returns the function that fires them.
function holdReadyListeners(window) {
  const held = [];
  const { document } = window;
  const add = document.addEventListener.bind(document);
  document.addEventListener = (type, listener, options) => {
    if (type === "DOMContentLoaded") held.push(listener);
    else add(type, listener, options);
  };
  return () => {
    const event = new window.Event("DOMContentLoaded");
    for (const listener of held.splice(0)) {
      if (typeof listener === "function") listener.call(document, event);
      else listener.handleEvent(event);
    }
  };
}

function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

function createPage(options = {}) {
  const hosts = { ...TEST_HOSTS, ...(options.hosts || {}) };
  const publisher = options.publisher ?? TEST_PUBLISHER;
  const html = options.html ?? readIndexHtml();
  const dom = new JSDOM(html, { url: options.url || PAGE_URL, runScripts: "outside-only",
    pretendToBeVisual: true });
  const { window } = dom;

  const logs = [];
  window.console = recordingConsole(logs);
  const clock = new FakeClock(options.now ?? START_MS);
  clock.install(window);
  window.Blob = Blob;
  const objectUrls = installObjectUrls(window);
  const ready = holdReadyListeners(window);

  const fake = options.capacitor === false ? null : createCapacitor(options.capacitor || {});
  if (fake) window.Capacitor = fake.plugin;
  const web = new Routes();
  window.fetch = createFetch(web, Blob);
  if (options.indexedDB !== false) {
    window.indexedDB = options.indexedDB || new IDBFactory();
    window.IDBKeyRange = IDBKeyRange;
  }
  for (const [key, value] of Object.entries(options.storage || {})) {
    window.localStorage.setItem(key, value);
  }

  const page = {
    dom,
    window,
    document: window.document,
    clock,
    capacitor: fake,
    http: fake && fake.http,
    prefs: fake && fake.prefs,
    media: fake && fake.media,
    web,
    logs,
    objectUrls,
    hosts,
    loaded: [],
    eval: (code) => vm.runInContext(code, dom.getInternalVMContext()),
    plain: (code) => plain(vm.runInContext(code, dom.getInternalVMContext())),
    // Assigns a script-scope global (a page singleton, say) from the test.
    set: (name, value) => {
      window.__harnessValue = value;
      vm.runInContext(`${name} = window.__harnessValue`, dom.getInternalVMContext());
      delete window.__harnessValue;
    },
    tick: (ms) => clock.tick(ms),
    ready,
    settle,
    // Log entries of one level whose text starts with `prefix`.
    logged: (level, prefix = "") =>
      logs.filter((e) => e.level === level && e.text.startsWith(prefix)).map((e) => e.text),
    close: () => window.close(),
  };
  if (options.beforeScripts) options.beforeScripts(page);

  const context = dom.getInternalVMContext();
  for (const src of options.scripts || scriptList()) {
    const source = scriptSource(src, hosts, publisher);
    if (source === null) continue;
    new vm.Script(source, { filename: path.join(WWW, src) }).runInContext(context);
    page.loaded.push(src);
  }
  return page;
}

function fixture(name) {
  return JSON.parse(fs.readFileSync(path.join(__dirname, "fixtures", name), "utf8"));
}

module.exports = { createPage, scriptList, fixture, plain, settle, WWW, TEST_HOSTS, TEST_PUBLISHER,
  START_MS };
