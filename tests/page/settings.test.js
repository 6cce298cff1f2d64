"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage } = require("./harness");

const KEYS = ["zr_device_id", "zr_liked", "zr_eq", "zr_station", "zr_update_checked",
  "zr_update_snooze"];

test("SETTINGS_KEYS lists the six keys in order", () => {
  const page = createPage();
  assert.deepEqual([...page.eval("SETTINGS_KEYS")], KEYS);
});

test("load reads the keys one after another; native wins, localStorage fills the gaps and moves over", async () => {
  const page = createPage({
    capacitor: { prefs: { zr_eq: '{"on":true}', zr_station: "4", zr_update_snooze: "" } },
    storage: { zr_station: "2", zr_liked: '["4:abc"]', zr_device_id: "dev-1" },
  });
  let inFlight = 0;
  let most = 0;
  const get = page.prefs.plugin.get;
  page.prefs.plugin.get = async (options) => {
    inFlight += 1;
    most = Math.max(most, inFlight);
    await page.settle(2);
    inFlight -= 1;
    return get(options);
  };
  await page.eval("Settings.load()");
  assert.equal(most, 1, "one read at a time");
  assert.deepEqual(page.prefs.callsOf("get").map((call) => call.key), KEYS);
  const settings = page.eval("Settings");
  assert.equal(settings.get("zr_station"), "4", "native value wins over localStorage");
  assert.equal(settings.get("zr_eq"), '{"on":true}');
  assert.equal(settings.get("zr_liked"), '["4:abc"]', "found only in localStorage");
  assert.equal(settings.get("zr_update_snooze"), "", "an empty text is a value");
  assert.equal(settings.get("zr_update_checked"), null);
  // values only localStorage had are copied into the native store
  await page.settle();
  assert.deepEqual(page.prefs.callsOf("set").map((call) => [call.key, call.value]),
    [["zr_device_id", "dev-1"], ["zr_liked", '["4:abc"]']]);
  assert.equal(page.prefs.store.get("zr_liked"), '["4:abc"]');
  assert.deepEqual(page.logged("log", "[Settings] Loaded:"),
    ["[Settings] Loaded: zr_device_id, zr_liked, zr_eq, zr_station, zr_update_snooze"]);
});

test("load with nothing stored logs (none); a rejected native read falls back to localStorage", async () => {
  const empty = createPage();
  await empty.eval("Settings.load()");
  assert.deepEqual(empty.logged("log", "[Settings] Loaded:"), ["[Settings] Loaded: (none)"]);

  const page = createPage({ storage: { zr_eq: "flat" } });
  page.prefs.fail("get");
  page.prefs.fail("set"); // the migration write fails silently
  await page.eval("Settings.load()");
  await page.settle();
  assert.equal(page.eval("Settings.get('zr_eq')"), "flat");
  assert.deepEqual(page.logged("warn"), []);
  assert.deepEqual(page.logged("error"), []);
});

test("without the shim the settings live in localStorage only", async () => {
  const page = createPage({ capacitor: false, storage: { zr_station: "5" } });
  await page.eval("Settings.load()");
  assert.equal(page.eval("Settings.native"), null);
  assert.equal(page.eval("Settings.get('zr_station')"), "5");
  page.eval("Settings.set('zr_station', '6')");
  assert.equal(page.window.localStorage.getItem("zr_station"), "6");
});

test("set writes cache, localStorage and native store without waiting", async () => {
  const page = createPage();
  await page.eval("Settings.load()");
  const result = page.eval("Settings.set('zr_station', 7)");
  assert.equal(result, undefined);
  assert.equal(page.eval("Settings.get('zr_station')"), "7");
  assert.equal(page.window.localStorage.getItem("zr_station"), "7");
  assert.deepEqual(page.prefs.callsOf("set").at(-1), { op: "set", key: "zr_station", value: "7" },
    "the native write started at once");
  await page.settle();
  assert.equal(page.prefs.store.get("zr_station"), "7");
  // a key outside the list is readable after a set
  assert.equal(page.eval("Settings.get('zr_other')"), null);
  page.eval("Settings.set('zr_other', 'x')");
  assert.equal(page.eval("Settings.get('zr_other')"), "x");
});

test("a rejected native write logs and keeps the new value in cache and localStorage", async () => {
  const page = createPage({ capacitor: { prefs: { zr_eq: "old" } } });
  await page.eval("Settings.load()");
  page.prefs.fail("set", "zr_eq");
  page.eval("Settings.set('zr_eq', 'new')");
  await page.settle();
  assert.equal(page.eval("Settings.get('zr_eq')"), "new");
  assert.equal(page.window.localStorage.getItem("zr_eq"), "new");
  assert.equal(page.prefs.store.get("zr_eq"), "old");
  const warnings = page.logs.filter((entry) => entry.level === "warn");
  assert.equal(warnings.length, 1);
  assert.equal(warnings[0].args[0], "[Settings] save failed:");
  assert.equal(warnings[0].args[1], "prefs_set failed for zr_eq");
  // the next load still prefers the native value
  page.prefs.heal();
  const restart = createPage({ capacitor: { prefs: Object.fromEntries(page.prefs.store) },
    storage: { zr_eq: "new" } });
  await restart.eval("Settings.load()");
  assert.equal(restart.eval("Settings.get('zr_eq')"), "old");
});

test("localStorage that throws is ignored in both directions", async () => {
  const page = createPage({
    capacitor: { prefs: { zr_station: "4" } },
    beforeScripts: ({ window }) => {
      Object.defineProperty(window, "localStorage", {
        configurable: true,
        get() { throw new window.DOMException("denied", "SecurityError"); },
      });
    },
  });
  await page.eval("Settings.load()");
  assert.equal(page.eval("Settings.get('zr_station')"), "4");
  page.eval("Settings.set('zr_station', '2')");
  await page.settle();
  assert.equal(page.eval("Settings.get('zr_station')"), "2");
  assert.equal(page.prefs.store.get("zr_station"), "2");
});

test("getJSON and setJSON", async () => {
  const page = createPage({ capacitor: { prefs: { zr_eq: "{", zr_liked: '["2:x"]' } } });
  await page.eval("Settings.load()");
  const cases = [
    ["zr_eq", "{", "fallback"],
    ["zr_liked", '["2:x"]', ["2:x"]],
    ["zr_station", null, "fallback"],
  ];
  for (const [key, stored, expected] of cases) {
    assert.deepEqual(page.plain(`Settings.getJSON(${JSON.stringify(key)}, "fallback")`), expected, key);
    assert.equal(page.eval(`Settings.get(${JSON.stringify(key)})`), stored, "the text stays");
  }
  page.eval("Settings.setJSON('zr_eq', { preset: 'rock', gains: [1, 2] })");
  assert.equal(page.eval("Settings.get('zr_eq')"), '{"preset":"rock","gains":[1,2]}');
  assert.deepEqual(page.plain("Settings.getJSON('zr_eq', null)"), { preset: "rock", gains: [1, 2] });
});
