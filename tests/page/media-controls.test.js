"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { plain } = require("./harness");
const { playbackPage } = require("./playback-page");

function controlsPage() {
  const page = playbackPage();
  page.eval("mediaControls = new MediaControls()");
  page.controls = page.eval("mediaControls");
  page.sent = (method) => plain(page.media.callsOf(method));
  return page;
}

test("bindHandlers registers the actions once; next and previous only when given", async () => {
  const page = controlsPage();
  const pressed = [];
  const press = (name) => () => pressed.push(name);
  page.controls.bindHandlers(press("play"), press("pause"), press("next"), press("previous"));
  page.controls.bindHandlers(press("again"), press("again"), press("again"), press("again"));
  await page.settle();
  assert.deepEqual(page.sent("setActionHandler").map((options) => options.action),
    ["play", "pause", "stop", "nexttrack", "previoustrack"]);
  for (const action of ["play", "pause", "stop", "nexttrack", "previoustrack"]) page.media.dispatch(action);
  assert.deepEqual(pressed, ["play", "pause", "pause", "next", "previous"]);

  const phone = controlsPage();
  phone.controls.bindHandlers(() => {}, () => {}, null, null);
  await phone.settle();
  assert.deepEqual(phone.sent("setActionHandler").map((options) => options.action), ["play", "pause", "stop"]);
});

test("a refused handler registration is a warning", async () => {
  for (const refuse of [() => { throw new Error("no session"); }, async () => { throw "refused"; }]) {
    const page = controlsPage();
    page.controls.native.setActionHandler = refuse;
    page.controls.bindHandlers(() => {}, () => {});
    await page.settle();
    assert.ok(page.logged("warn", "[MediaControls] Handler setup failed:").length >= 1);
    assert.equal(page.controls.handlersBound, true);
  }
});

test("setMetadata sends only when station, artist or title change", async () => {
  const page = controlsPage();
  const radio = { id: 2, name: "ZENTROVA Radio" };
  const rock = { id: 3, name: "ZENTROVA Rock" };
  const song = { title: "Aluko River", artist: "Chet Porter", art: "https://127.0.0.1:8443/a.jpg" };
  const steps = [
    [radio, song, true],
    [radio, { ...song, art: null }, false], // the picture is no part of the key
    [rock, song, true],
    [rock, { ...song, title: "Other" }, true],
    [rock, { ...song, title: "Other", artist: "Else" }, true],
    [rock, null, true],
    [rock, null, false],
    [null, null, true],
    [null, undefined, false],
  ];
  let expected = 0;
  for (const [station, songArg, sends] of steps) {
    await page.controls.setMetadata(station, songArg);
    if (sends) expected += 1;
    assert.equal(page.sent("setMetadata").length, expected, JSON.stringify([station, songArg]));
  }
});

test("the metadata record: song texts and picture, else the station's and fixed texts", async () => {
  const cases = [
    [{ id: 2, name: "ZENTROVA Radio" }, { title: "T", artist: "A", art: "https://127.0.0.1:8443/a.jpg" },
      { title: "T", artist: "A", album: "ZENTROVA Radio", artwork: [{ src: "https://127.0.0.1:8443/a.jpg", sizes: "512x512" }] }],
    [{ id: 2, name: "ZENTROVA Radio" }, { title: "T", artist: "A", art: null },
      { title: "T", artist: "A", album: "ZENTROVA Radio", artwork: [{ src: "assets/icon.webp", sizes: "512x512" }] }],
    [{ id: 2, name: "ZENTROVA Radio" }, null,
      { title: "ZENTROVA Radio", artist: "Radio", album: "ZENTROVA Radio", artwork: [{ src: "assets/icon.webp", sizes: "512x512" }] }],
    [null, null,
      { title: "ZENTROVA", artist: "Radio", album: "ZENTROVA Radio", artwork: [{ src: "assets/icon.webp", sizes: "512x512" }] }],
  ];
  for (const [station, song, record] of cases) {
    const page = controlsPage();
    await page.controls.setMetadata(station, song);
    assert.deepEqual(page.sent("setMetadata"), [record]);
  }
});

test("setState sends changes only", async () => {
  const page = controlsPage();
  for (const state of ["paused", "paused", "playing", "playing", "paused", "none"]) {
    await page.controls.setState(state);
  }
  assert.deepEqual(page.sent("setPlaybackState"), [{ playbackState: "paused" },
    { playbackState: "playing" }, { playbackState: "paused" }, { playbackState: "none" }]);
});

test("failed sends are warnings, never rejections, and are not repeated for the same values", async () => {
  const page = controlsPage();
  let attempts = 0;
  page.controls.native.setMetadata = async () => { attempts += 1; throw "bridge down"; };
  page.controls.native.setPlaybackState = async () => { attempts += 1; throw "bridge down"; };
  const station = { id: 2, name: "R" };
  const song = { title: "T", artist: "A" };
  // the second call comes while the first is still on its way
  await Promise.all([page.controls.setMetadata(station, song), page.controls.setMetadata(station, song)]);
  await page.controls.setState("playing");
  await page.controls.setState("playing");
  assert.equal(attempts, 2);
  assert.deepEqual(page.logged("warn"), ["[MediaControls] Metadata update failed: bridge down",
    "[MediaControls] State update failed: bridge down"]);
});
