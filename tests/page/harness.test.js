"use strict";
// The harness's own fakes, which the page tests rely on.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, START_MS } = require("./harness");
const { HeldBody } = require("./fakes/network");

test("fake clock: timers run in time order, intervals repeat, cleared ones do not run", async () => {
  const page = createPage({ scripts: [] });
  page.eval(`window.seen = [];
    const every = setInterval(() => seen.push("interval " + Date.now()), 300);
    setTimeout(() => seen.push("late " + performance.now()), 700);
    setTimeout((a, b) => seen.push("early " + a + b), 100, "x", "y");
    const never = setTimeout(() => seen.push("never"), 200);
    clearTimeout(never);
    setTimeout(() => clearInterval(every), 650);`);
  await page.tick(1000);
  assert.deepEqual([...page.window.seen], ["early xy", `interval ${START_MS + 300}`,
    `interval ${START_MS + 600}`, "late 700"]);
  assert.equal(page.eval("new Date().getTime()"), START_MS + 1000);
  assert.deepEqual(page.clock.pending(), []);
});

test("fake clock: animation frames come at the next 16 ms frame with performance.now", async () => {
  const page = createPage({ scripts: [] });
  await page.tick(5);
  page.eval("window.frames_ = []; requestAnimationFrame((t) => frames_.push(t));");
  page.eval("const dropped = requestAnimationFrame(() => frames_.push('dropped')); cancelAnimationFrame(dropped);");
  await page.tick(10);
  assert.deepEqual([...page.window.frames_], []);
  await page.tick(1);
  assert.deepEqual([...page.window.frames_], [16]);
});

test("promises chained behind a timer settle within the same tick", async () => {
  const page = createPage({ scripts: [] });
  page.eval(`window.done = false;
    setTimeout(async () => { await Promise.resolve(); await null; window.done = true; }, 50);`);
  await page.tick(50);
  assert.equal(page.window.done, true);
});

test("settle waits for setImmediate work to end, and for no more rounds than that", async () => {
  const page = createPage({ scripts: [] });
  assert.equal(await page.settle(), 1, "nothing queued: one round");
  let steps = 0;
  const next = () => {
    steps += 1;
    if (steps < 12) setImmediate(() => Promise.resolve().then(next));
  };
  setImmediate(next);
  const rounds = await page.settle();
  assert.equal(steps, 12, "the whole chain ran");
  assert.ok(rounds >= 12 && rounds < 40, `ended with the chain, after ${rounds} rounds`);

  let endless = 0;
  let stop = false;
  const forever = () => {
    endless += 1;
    if (!stop) setImmediate(forever);
  };
  setImmediate(forever);
  assert.equal(await page.settle(5), 5, "at most the rounds asked for");
  assert.ok(endless >= 4 && endless <= 6, `${endless} steps in 5 rounds`);
  stop = true;
  await page.settle();
});

test("fake network: routes, later routes win, failures, held answers and records", async () => {
  const page = createPage({ scripts: [] });
  const http = page.window.Capacitor.Plugins.CapacitorHttp;
  page.http.on("https://h/a", { data: { n: 1 } });
  page.http.on("https://h/a", { status: 404, headers: { "Content-Type": "text/plain" }, data: "x" });
  const answer = await http.get({ url: "https://h/a?t=1", method: "POST" });
  assert.deepEqual({ ...answer }, { status: 404, headers: { "content-type": "text/plain" }, data: "x", url: "https://h/a?t=1" });
  assert.equal(page.http.requests[0].method, "GET", "get always sends a GET");
  await assert.rejects(http.get({ url: "https://h/unrouted" }), (error) => /no route/.test(error));
  page.http.fail("https://h/b", "refused");
  await assert.rejects(http.request({ url: "https://h/b", method: "DELETE" }), (error) => error === "refused");
  const gate = page.http.hold(/\/slow$/);
  const slow = http.get({ url: "https://h/slow" });
  await page.settle();
  assert.equal(gate.count, 1);
  gate.release({ data: [1] });
  assert.deepEqual([...(await slow).data], [1]);

  page.web.on("https://h/page", { data: { ok: true } });
  const response = await page.window.fetch("https://h/page");
  assert.equal(response.ok, true);
  assert.deepEqual(await response.json(), { ok: true });
  await assert.rejects(page.window.fetch("https://h/none"), TypeError);
});

test("fake fetch: a body sent in parts, and an abort before the answer and in the middle of the body", async () => {
  const page = createPage({ scripts: [] });
  const body = new HeldBody();
  body.send([1, 2]);
  page.web.on("https://h/parts", { headers: { "Content-Type": "image/png" }, body });
  const response = await page.window.fetch("https://h/parts");
  assert.equal(response.headers.get("content-type"), "image/png");
  const reader = response.body.getReader();
  assert.deepEqual([...(await reader.read()).value], [1, 2], "sent before the answer");
  const next = reader.read();
  body.send([3]);
  assert.deepEqual([...(await next).value], [3], "sent while a read waits");
  body.end();
  assert.equal((await reader.read()).done, true);

  page.web.hold("https://h/never");
  const early = new page.window.AbortController();
  const never = page.window.fetch("https://h/never", { signal: early.signal });
  early.abort(new Error("no answer"));
  await assert.rejects(never, /no answer/);

  page.web.on("https://h/stalled", { body: new HeldBody() });
  const late = new page.window.AbortController();
  const stalled = (await page.window.fetch("https://h/stalled", { signal: late.signal })).body.getReader().read();
  late.abort(new Error("no byte"));
  await assert.rejects(stalled, /no byte/);
});

test("fake preferences and media session record their calls and fail on demand", async () => {
  const page = createPage({ scripts: [], capacitor: { prefs: { a: "1" } } });
  const { Preferences, MediaSession } = page.window.Capacitor.Plugins;
  assert.equal((await Preferences.get({ key: "a" })).value, "1");
  assert.equal((await Preferences.get({ key: "b" })).value, null);
  await Preferences.set({ key: "n", value: 5 });
  assert.equal(page.prefs.store.get("n"), "5");
  page.prefs.fail("set", "n");
  await assert.rejects(Preferences.set({ key: "n", value: 6 }));
  await Preferences.set({ key: "other", value: "ok" });
  let played = 0;
  await MediaSession.setActionHandler({ action: "play" }, () => { played += 1; });
  page.media.dispatch("play");
  page.media.dispatch("pause");
  await MediaSession.setPlaybackState({ playbackState: "playing" });
  assert.equal(played, 1);
  assert.deepEqual(page.media.callsOf("setPlaybackState"), [{ playbackState: "playing" }]);
  assert.equal(page.window.Capacitor.getPlatform(), "desktop");
});

test("only the scripts that exist are loaded, in index.html's order", () => {
  const page = createPage();
  const order = page.loaded;
  assert.equal(order[0], "js/Config.js");
  assert.equal(order.at(-1), "app.js");
  assert.ok(order.indexOf("js/DataManager.js") < order.indexOf("js/StatusMonitor.js"));
  assert.ok(!createPage({ capacitor: false, scripts: ["js/Config.js", "js/NotThere.js"] }).loaded.includes("js/NotThere.js"));
});
