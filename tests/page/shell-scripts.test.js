"use strict";
// The shell's page scripts (platform/shell/scripts/) in a jsdom window at the local origin, with
// the WebKit message handler and the network played by the test.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { JSDOM } = require("jsdom");

const SCRIPTS = path.join(__dirname, "..", "..", "platform", "shell", "scripts");
const KEY = "0123456789abcdef0123456789abcdef";
const read = (name) => fs.readFileSync(path.join(SCRIPTS, name), "utf8");
// Values made in the page's realm, as plain Node data.
const plain = (value) => JSON.parse(JSON.stringify(value));

// A page with the bridge, the process and update entries; `answer(message)` decides each reply.
function bridgePage(answer) {
  const dom = new JSDOM("<!DOCTYPE html><body></body>", {
    url: "zentrova://app.localhost/index.html",
    runScripts: "outside-only",
  });
  const { window } = dom;
  const sent = [];
  window.webkit = {
    messageHandlers: {
      zentrovaShell: {
        postMessage(text) {
          const message = JSON.parse(text);
          message.args = JSON.parse(message.args);
          sent.push(message);
          return Promise.resolve(JSON.stringify(answer(message)));
        },
      },
    },
  };
  // The relay runs in a world of its own in the web view; here the two share one window.
  window.eval(read("invoke_relay.js"));
  delete window.webkit;
  window.eval(read("shell_bridge.js").replace("@SHELL_INVOKE_KEY@", KEY));
  window.eval(read("process_entry.js"));
  window.eval(read("updater_entry.js"));
  return { window, shell: window.__SHELL__, sent };
}

const resolveAll = () => ({ ok: true, value: null });

test("invoke sends the key, the command and the arguments and resolves with the value", async () => {
  const page = bridgePage((m) => ({ ok: true, value: { echoed: m.args } }));
  assert.deepEqual(plain(await page.shell.core.invoke("prefs_get", { key: "zr_eq" })), { echoed: { key: "zr_eq" } });
  assert.deepEqual(plain(await page.shell.core.invoke("prefs_get")), { echoed: {} });
  assert.deepEqual(page.sent[0], { key: KEY, cmd: "prefs_get", args: { key: "zr_eq" } });
});

test("without the shell's relay an invoke rejects at once", async () => {
  const dom = new JSDOM("<!DOCTYPE html><body></body>", { url: "zentrova://app.localhost/", runScripts: "outside-only" });
  dom.window.eval(read("shell_bridge.js").replace("@SHELL_INVOKE_KEY@", KEY));
  await assert.rejects(dom.window.__SHELL__.core.invoke("prefs_get", { key: "a" }), (error) => error === "the shell's bridge is not there");
});

test("a rejection carries the error text as a plain string", async () => {
  const page = bridgePage(() => ({ ok: false, error: "command nope not found" }));
  await assert.rejects(page.shell.core.invoke("nope"), (error) => error === "command nope not found");
  const cyclic = {};
  cyclic.self = cyclic;
  await assert.rejects(page.shell.core.invoke("x", cyclic), (error) => typeof error === "string");
  await assert.rejects(page.shell.core.invoke("x", { n: 1n }), (error) => typeof error === "string");
  assert.equal(page.sent.length, 1, "arguments that cannot be sent are not sent");
});

test("a large answer is read from the address that comes in its place", async () => {
  const texts = new Map([
    ["/__shell__/reply/a", JSON.stringify({ ok: true, value: { data: "x".repeat(1000) } })],
    ["/__shell__/reply/b", JSON.stringify({ ok: false, error: "error reading response body" })],
  ]);
  const page = bridgePage((m) => ({ fetch: `/__shell__/reply/${m.args.which}` }));
  const asked = [];
  page.window.fetch = (url, init) => {
    asked.push({ url, cache: init && init.cache });
    const text = texts.get(url);
    texts.delete(url);
    return Promise.resolve({ ok: text !== undefined, text: () => Promise.resolve(text) });
  };
  assert.deepEqual(plain(await page.shell.core.invoke("http_request", { which: "a" })), { data: "x".repeat(1000) });
  await assert.rejects(page.shell.core.invoke("http_request", { which: "b" }), (error) => error === "error reading response body");
  await assert.rejects(page.shell.core.invoke("http_request", { which: "a" }), (error) => typeof error === "string" && /gone/.test(error));
  assert.deepEqual(asked.map((a) => a.url), ["/__shell__/reply/a", "/__shell__/reply/b", "/__shell__/reply/a"]);
  assert.ok(asked.every((a) => a.cache === "no-store"));
});

test("the process and update entries invoke their shell commands", async () => {
  const page = bridgePage(resolveAll);
  const calls = [
    [() => page.shell.process.exit(3), "process:exit", { code: 3 }],
    [() => page.shell.process.exit(), "process:exit", { code: 0 }],
    [() => page.shell.process.relaunch(), "process:restart", {}],
    [() => page.shell.updater.check(), "updater:check", {}],
    [() => page.shell.updater.download(), "updater:download", {}],
    [() => page.shell.updater.install(), "updater:install", {}],
    [() => page.shell.updater.downloadAndInstall(), "updater:download_and_install", {}],
  ];
  for (const [call, cmd, args] of calls) {
    await call();
    assert.deepEqual(page.sent.at(-1), { key: KEY, cmd, args });
  }
  page.window.eval("window.__SHELL__ = null;");
  assert.equal(page.window.__SHELL__, page.shell, "the global stays");
});

test("listen delivers matching events until it is stopped", async () => {
  const page = bridgePage(resolveAll);
  const heard = [];
  const stop = await page.shell.event.listen("mini-state", (record) => heard.push(record));
  assert.deepEqual(page.sent[0].args, { event: "mini-state" });
  page.shell.event.__dispatch("mini-state", { state: "playing" });
  page.shell.event.__dispatch("media-action", "toggle");
  assert.equal(heard.length, 1);
  assert.equal(heard[0].event, "mini-state");
  assert.deepEqual(plain(heard[0].payload), { state: "playing" });
  stop();
  assert.equal(page.sent.at(-1).cmd, "event:unlisten");
  page.shell.event.__dispatch("mini-state", { state: "paused" });
  assert.equal(heard.length, 1);
});

test("once hears one event; a failing handler does not keep the event from the others", async () => {
  const page = bridgePage(resolveAll);
  const heard = [];
  const thrown = [];
  page.window.setTimeout = (fn) => {
    try {
      fn();
    } catch (error) {
      thrown.push(error.message);
    }
  };
  await page.shell.event.listen("x", () => {
    throw new Error("handler failed");
  });
  await page.shell.event.once("x", (record) => heard.push(record.payload));
  page.shell.event.__dispatch("x", 1);
  page.shell.event.__dispatch("x", 2);
  assert.deepEqual(heard, [1]);
  assert.deepEqual(thrown, ["handler failed", "handler failed"]);
});

test("emit and emitTo send the event commands; a refused listen registers nothing", async () => {
  const page = bridgePage((m) => (m.cmd === "event:listen" ? { ok: false, error: "not allowed" } : { ok: true, value: null }));
  await page.shell.event.emit("mini-ready");
  await page.shell.event.emitTo("mini", "mini-state", { a: 1 });
  assert.deepEqual(page.sent.map((m) => [m.cmd, m.args]), [
    ["event:emit", { event: "mini-ready" }],
    ["event:emit_to", { target: "mini", event: "mini-state", payload: { a: 1 } }],
  ]);
  const heard = [];
  await assert.rejects(page.shell.event.listen("y", () => heard.push(1)), (e) => e === "not allowed");
  page.shell.event.__dispatch("y", null);
  assert.deepEqual(heard, []);
});

// A page with the media workaround; fetch answers every local address after `release()`.
function mediaPage(html = "") {
  const dom = new JSDOM(`<!DOCTYPE html><body>${html}</body>`, {
    url: "zentrova://app.localhost/index.html",
    runScripts: "outside-only",
  });
  const { window } = dom;
  const fetched = [];
  const revoked = [];
  const played = [];
  let blobs = 0;
  const waiting = [];
  window.fetch = (url) => {
    fetched.push(url);
    return new Promise((resolve) => waiting.push(() => resolve({ ok: true, status: 200, blob: async () => ({ url }) })));
  };
  window.URL.createObjectURL = () => `blob:zentrova://app.localhost/${++blobs}`;
  window.URL.revokeObjectURL = (url) => revoked.push(url);
  window.HTMLMediaElement.prototype.play = function () {
    played.push(this.attributes.getNamedItem("src") && this.attributes.getNamedItem("src").value);
    return Promise.resolve();
  };
  window.HTMLMediaElement.prototype.pause = function () {};
  window.HTMLMediaElement.prototype.load = function () {};
  window.eval(read("media_sources_webkit_bug_146351.js"));
  const release = async () => {
    while (waiting.length) {
      waiting.shift()();
    }
    for (let i = 0; i < 5; i++) {
      await new Promise((resolve) => setImmediate(resolve));
    }
  };
  const nativeSrc = (element) => {
    const attribute = element.attributes.getNamedItem("src");
    return attribute ? attribute.value : null;
  };
  return { window, document: window.document, fetched, revoked, played, release, nativeSrc };
}

test("a local source becomes a blob address while the page keeps seeing its own address", async () => {
  const page = mediaPage();
  const audio = page.document.createElement("audio");
  audio.src = "media/tone.mp3";
  assert.equal(audio.src, "zentrova://app.localhost/media/tone.mp3");
  assert.equal(audio.getAttribute("src"), "media/tone.mp3");
  assert.deepEqual(page.fetched, ["zentrova://app.localhost/media/tone.mp3"]);
  const playing = audio.play();
  assert.equal(audio.paused, false, "a play() that waits counts as playing");
  assert.deepEqual(page.played, [], "play() waits for the conversion");
  await page.release();
  await playing;
  assert.deepEqual(page.played, ["blob:zentrova://app.localhost/1"]);
  assert.equal(audio.src, "zentrova://app.localhost/media/tone.mp3");
  assert.equal(audio.getAttribute("src"), "media/tone.mp3");

  audio.setAttribute("src", "/media/other.mp3");
  assert.deepEqual(page.revoked, ["blob:zentrova://app.localhost/1"]);
  await page.release();
  assert.equal(page.nativeSrc(audio), "blob:zentrova://app.localhost/2");
  audio.removeAttribute("src");
  assert.equal(audio.getAttribute("src"), null);
  assert.deepEqual(page.revoked, ["blob:zentrova://app.localhost/1", "blob:zentrova://app.localhost/2"]);
});

test("outside addresses pass unchanged", async () => {
  const page = mediaPage();
  const audio = page.document.createElement("audio");
  for (const address of ["https://radio.example/listen/fm/radio.mp3", "blob:zentrova://app.localhost/x", "data:audio/mpeg;base64,AA=="]) {
    audio.src = address;
    assert.equal(page.nativeSrc(audio), address);
    assert.equal(audio.src, address);
  }
  await audio.play();
  assert.deepEqual(page.fetched, []);
  assert.deepEqual(page.played, ["data:audio/mpeg;base64,AA=="]);
});

test("pause before the conversion ends cancels the waiting play()", async () => {
  const page = mediaPage();
  const audio = page.document.createElement("audio");
  audio.src = "media/tone.mp3";
  const playing = audio.play();
  audio.pause();
  const refused = assert.rejects(playing, (error) => error.name === "AbortError");
  await page.release();
  await refused;
  assert.deepEqual(page.played, []);
});

test("new Audio(url), markup sources and <source> children are converted", async () => {
  const page = mediaPage();
  const audio = new page.window.Audio("sounds/jingle.mp3");
  assert.ok(audio instanceof page.window.Audio);
  assert.ok(audio instanceof page.window.HTMLAudioElement);
  assert.equal(audio.src, "zentrova://app.localhost/sounds/jingle.mp3");
  assert.ok(new page.window.Audio() instanceof page.window.HTMLAudioElement);

  const holder = page.document.createElement("div");
  holder.innerHTML = '<video src="am/a1/x.mp4"></video><video><source src="am/a2/y.mp4" type="video/mp4"></video>';
  page.document.body.appendChild(holder);
  await new Promise((resolve) => setImmediate(resolve));
  const [video, withSource] = holder.querySelectorAll("video");
  const source = withSource.querySelector("source");
  assert.equal(video.getAttribute("src"), "am/a1/x.mp4");
  assert.equal(source.src, "zentrova://app.localhost/am/a2/y.mp4");
  await page.release();
  assert.match(page.nativeSrc(video), /^blob:/);
  assert.match(page.nativeSrc(source), /^blob:/);
  assert.equal(source.getAttribute("src"), "am/a2/y.mp4");
  assert.deepEqual(page.fetched.sort(), [
    "zentrova://app.localhost/am/a1/x.mp4",
    "zentrova://app.localhost/am/a2/y.mp4",
    "zentrova://app.localhost/sounds/jingle.mp3",
  ]);
});
