"use strict";
// A radio host and a music host that behave like a real station set over days of the page's
// clock: five stations, each playing an endless run of new songs of 20 to 240 s, with
// `played_at`, `elapsed` and `duration`, the next song, and a history that grows to 5
// entries and then keeps its length. Every song has its own cover and artist pictures on the
// music host; a few songs are unknown there. The host keeps only the songs it still reports.
const { STATIONS, NOWPLAYING, SONG } = require("../page/app-page");
const { TEST_HOSTS } = require("../page/harness");
const { seeded } = require("../page/playback-page");

// AzuraCast keeps five songs in its now-playing history unless a station is set otherwise.
const HISTORY_CAP = 5;
const SHORTEST_S = 20;
const LONGEST_S = 240;
// Every seventh song is unknown to the music host.
const UNKNOWN_EVERY = 7;
const PICTURES = `https://${TEST_HOSTS.music}/pictures`;
const ART = `https://${TEST_HOSTS.radio}/api/station`;

const SHORTCODES = ["zentrova_radio", "zentrova_rock", "zentrova_brit", "zentrova_80s", "zentrova_samtklang"];
const NAMES = ["ZENTROVA Radio", "ZENTROVA Rock", "ZENTROVA Brit", "ZENTROVA 80s", "ZENTROVA Samtklang"];

function songId(stationId, index) {
  return stationId.toString(16).padStart(2, "0") + index.toString(16).padStart(30, "0");
}

class FakeStation {
  constructor(id, startS) {
    this.id = id;
    this.shortcode = SHORTCODES[id - 1];
    this.name = NAMES[id - 1];
    // Seeded per station, so that runs repeat.
    this.random = seeded(id * 7919);
    this.next = 0;
    // Songs from the oldest reported (history) to the one after the song on air.
    this.songs = [];
    // The first song started a little before the page did.
    this.add(startS - Math.floor(this.random() * 20));
    this.add(this.songs[0].playedAt + this.songs[0].duration);
  }

  add(playedAt) {
    const index = this.next;
    this.next += 1;
    const id = songId(this.id, index);
    this.songs.push({
      index,
      id,
      title: `Song ${index} of ${this.shortcode}`,
      artist: `Artist ${this.id}-${index % 97}`,
      album: `Album ${index % 31}`,
      art: `${ART}/${this.id}/art/${id}.jpg`,
      playedAt,
      duration: SHORTEST_S + Math.floor(this.random() * (LONGEST_S - SHORTEST_S + 1)),
    });
  }

  // Moves on to the song on air at `nowS`; drops songs that left the history.
  advance(nowS) {
    for (;;) {
      const onAir = this.songs[this.songs.length - 2];
      if (onAir.playedAt + onAir.duration > nowS) break;
      const last = this.songs[this.songs.length - 1];
      this.add(last.playedAt + last.duration);
    }
    while (this.songs.length > HISTORY_CAP + 2) this.songs.shift();
  }

  static song(song) {
    return { id: song.id, title: song.title, artist: song.artist, album: song.album, art: song.art };
  }

  listenUrl() {
    return `https://${TEST_HOSTS.radio}/listen/${this.shortcode}/radio.mp3`;
  }

  entry() {
    return { id: this.id, name: this.name, shortcode: this.shortcode, listen_url: this.listenUrl(), mounts: [] };
  }

  nowPlaying(nowS) {
    this.advance(nowS);
    const onAir = this.songs[this.songs.length - 2];
    const next = this.songs[this.songs.length - 1];
    const history = this.songs.slice(0, -2).reverse();
    return {
      station: this.entry(),
      now_playing: {
        played_at: onAir.playedAt,
        elapsed: Math.floor(nowS - onAir.playedAt),
        remaining: Math.ceil(onAir.playedAt + onAir.duration - nowS),
        duration: onAir.duration,
        song: FakeStation.song(onAir),
      },
      playing_next: { played_at: null, duration: next.duration, song: FakeStation.song(next) },
      song_history: history.map((song) => ({ played_at: song.playedAt, song: FakeStation.song(song) })),
    };
  }

  // The music host's record of a song, or null for an unknown one.
  record(id) {
    const song = this.songs.find((candidate) => candidate.id === id);
    if (!song || song.index % UNKNOWN_EVERY === UNKNOWN_EVERY - 1) return null;
    // Three pictures of its own: the cover and two artist photos.
    const base = `${PICTURES}/${id}`;
    return {
      song_id: id,
      artist: song.artist,
      album_cover: `${base}/cover.jpg`,
      artist_image: `${base}/artist.jpg`,
      artist_images: [`${base}/artist-2.jpg`],
      artist_banners: [],
      album_images: [],
      band_info: `<h3>${song.artist}</h3><p>Formed long ago. <a href="https://127.0.0.1:8445/b/${id}">More</a></p>`,
    };
  }
}

// Picture bytes that differ for every address, in Base64 as the bridge sends them.
function pictureData(url) {
  const bytes = Buffer.alloc(512, 0);
  bytes.set([0xff, 0xd8, 0xff, 0xe0]);
  bytes.write(url, 4, "latin1");
  return bytes.toString("base64");
}

// Serves the station set on the page's fake bridge, on the page's clock.
function serveStationSet(page, count = 5) {
  const nowS = () => page.clock.now / 1000;
  const stations = Array.from({ length: count }, (_, i) => new FakeStation(i + 1, Math.floor(nowS())));
  const byPrefix = (id) => stations.find((station) => id.startsWith(station.id.toString(16).padStart(2, "0")));
  const set = {
    stations,
    songLookups: 0,
    pictureLoads: 0,
  };
  page.http.on(STATIONS, () => ({ data: stations.map((station) => station.entry()) }));
  page.http.on(NOWPLAYING, () => ({ data: stations.map((station) => station.nowPlaying(nowS())) }));
  page.http.on((request) => request.url.startsWith(SONG), (request) => {
    set.songLookups += 1;
    const id = decodeURIComponent(request.url.slice(SONG.length));
    const station = byPrefix(id);
    const record = station ? station.record(id) : null;
    return record ? { data: { data: [record] } } : { status: 404, data: { error: "not found" } };
  });
  page.web.on((request) => request.url.startsWith(SONG), { status: 404, body: "" });
  page.http.on((request) => request.responseType === "blob", (request) => {
    set.pictureLoads += 1;
    return { status: 200, data: pictureData(request.url), headers: { "Content-Type": "image/jpeg" } };
  });
  return set;
}

module.exports = { serveStationSet, FakeStation, HISTORY_CAP, SHORTEST_S, LONGEST_S };
