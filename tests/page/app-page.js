"use strict";
// Pages for the tests of the start-up, the page controller and the screen: every page script,
// in its real order, with the picture and audio fakes of fakes/pictures.js over the media fake
// of fakes/media.js, and the radio and music hosts on the page's fake bridge.
const { createPage, fixture, TEST_HOSTS } = require("./harness");
const { installPictures, installMediaPlay } = require("./fakes/pictures");
const { installMedia } = require("./fakes/media");

const RADIO = `https://${TEST_HOSTS.radio}/api`;
const MUSIC = `https://${TEST_HOSTS.music}/api/v1`;
const STATIONS = `${RADIO}/stations?hydrate=1`;
const NOWPLAYING = `${RADIO}/nowplaying`;
const SONG = `${MUSIC}/song/`;

function appPage(options = {}) {
  return createPage({
    ...options,
    beforeScripts(page) {
      page.pictures = installPictures(page);
      page.fakeMedia = installMedia(page.window);
      page.played = installMediaPlay(page);
      if (options.beforeScripts) options.beforeScripts(page);
    },
  });
}

// The radio host answering from the fixtures, or from the given lists.
function serveRadio(page, { stations = fixture("zentrova-stations.json"),
  nowPlaying = fixture("zentrova-nowplaying.json") } = {}) {
  page.http.on(STATIONS, { data: stations });
  page.http.on(NOWPLAYING, { data: nowPlaying });
}

// The music host: `records` maps a song key to its record; other songs are unknown (404).
function serveMusic(page, records = {}) {
  page.http.on((request) => request.url.startsWith(SONG), (request) => {
    const key = decodeURIComponent(request.url.slice(SONG.length));
    return key in records ? { data: { data: [records[key]] } } : { status: 404, data: { error: "not found" } };
  });
  page.web.on((request) => request.url.startsWith(SONG), { status: 404, body: "" });
}

// A picture of the web, as the bridge delivers it.
const PICTURE = { status: 200, data: Buffer.from([0xff, 0xd8, 0xff, 0xe0]).toString("base64"),
  headers: { "Content-Type": "image/jpeg" } };

// Everything a full start-up asks of the outside: the radio host, the music host and pictures.
function serveAll(page, records = {}) {
  serveRadio(page);
  serveMusic(page, records);
  page.http.on((request) => request.responseType === "blob", PICTURE);
}

// Runs startApp to its end on the page's clock.
async function started(page) {
  let done = false;
  const starting = page.eval("startApp()").finally(() => {
    done = true;
  });
  for (let i = 0; i < 60 && !done; i += 1) await page.tick(500);
  await starting;
  return page;
}

module.exports = { appPage, serveRadio, serveMusic, serveAll, started, RADIO, MUSIC, STATIONS,
  NOWPLAYING, SONG, PICTURE };
