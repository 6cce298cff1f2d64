"use strict";
// The radio host's answers in AzuraCast's shapes (Api_NowPlaying and its parts), with every
// field that AzuraCast sends, built from a station's live state.
const { songText, songId, OFFLINE_SONG_ID } = require("./catalog");
const { PLAYBACK_DELAY } = require("./schedule");

// `urls.radio` is the radio host's https origin, `urls.radioPlain` the same port spoken as
// plain http (it answers both), `urls.web` the web host's https origin.
function streamUrl(urls, station, plain) {
  return `${plain ? urls.radioPlain : urls.radio}/listen/${station.shortcode}/radio.mp3`;
}

function listenerCounts(count) {
  return { total: count, unique: count, current: count };
}

function stationObject(rs, urls) {
  const station = rs.def;
  const url = streamUrl(urls, station, station.listen === "http");
  const counts = listenerCounts(rs.stream.listenerCount);
  const mounts = station.listen === "no-mounts" ? [] : [{
    id: 1, name: "/radio.mp3", url, bitrate: station.bitrate, format: "mp3", listeners: counts,
    path: "/radio.mp3", is_default: true,
  }];
  const remotes = station.relay ? [{
    id: 1, name: "Relay", url: streamUrl(urls, station, true), bitrate: station.bitrate, format: "mp3",
    listeners: listenerCounts(0),
  }] : [];
  const publicPage = `${urls.radio}/public/${station.shortcode}`;
  return {
    id: station.id,
    name: station.name,
    shortcode: station.shortcode,
    description: station.description,
    frontend: "icecast",
    backend: "liquidsoap",
    timezone: "Europe/Berlin",
    listen_url: station.listen === "mount" ? null : url,
    url: `${urls.web}/`,
    public_player_url: publicPage,
    playlist_pls_url: `${publicPage}/playlist.pls`,
    playlist_m3u_url: `${publicPage}/playlist.m3u`,
    is_public: true,
    requests_enabled: false,
    mounts,
    remotes,
    hls_enabled: false,
    hls_is_default: false,
    hls_url: null,
    hls_listeners: 0,
  };
}

function genericArt(urls) {
  return `${urls.radio}/static/img/generic_song.png`;
}

function songObject(station, index, urls) {
  const song = station.songs[index];
  const text = songText(song);
  const id = songId(text);
  return {
    text,
    artist: song.artist,
    title: song.title,
    album: song.album,
    genre: song.genre,
    isrc: index % 2 ? "" : `DEZR1${String(station.id).padStart(2, "0")}2600${index + 1}`,
    lyrics: "",
    id,
    art: song.art === false ? genericArt(urls) : `${urls.radio}/api/station/${station.shortcode}/art/${id}.png`,
    custom_fields: station.customFields === "map" ? { bpm: String(100 + index * 7), mood: index % 2 ? null : "heiter" } : [],
  };
}

function historyEntry(rs, entry, urls) {
  return {
    sh_id: entry.shId,
    played_at: entry.start + PLAYBACK_DELAY,
    duration: rs.clock.slot(entry.index),
    playlist: "Rotation",
    streamer: "",
    is_request: false,
    song: songObject(rs.def, entry.index, urls),
  };
}

function offlineSong(urls) {
  return {
    text: "Station Offline", artist: "", title: "Station Offline", album: "", genre: "", isrc: "",
    lyrics: "", id: OFFLINE_SONG_ID, art: genericArt(urls), custom_fields: [],
  };
}

// elapsed and remaining as AzuraCast recomputes them for every request: elapsed is not
// capped when the duration is unknown (0).
function progress(playedAt, duration, nowSec) {
  let elapsed = Math.max(0, nowSec - playedAt);
  if (duration > 0) elapsed = Math.min(elapsed, duration);
  return { elapsed, remaining: duration > 0 ? duration - elapsed : 0 };
}

function nowPlayingEntry(rs, urls, nowSec) {
  const clock = rs.clock;
  clock.sync(nowSec);
  const station = stationObject(rs, urls);
  if (rs.offline) {
    return {
      station,
      listeners: listenerCounts(0),
      live: { is_live: false, streamer_name: "", broadcast_start: null, art: null },
      now_playing: {
        sh_id: 0, played_at: 0, duration: 0, playlist: "", streamer: "", is_request: false,
        song: offlineSong(urls), ...progress(0, 0, nowSec),
      },
      playing_next: null,
      song_history: clock.history.map((e) => historyEntry(rs, e, urls)),
      is_online: false,
      cache: "hit",
    };
  }
  const current = historyEntry(rs, { index: clock.index, start: clock.start, shId: clock.shId }, urls);
  const next = clock.nextIndex();
  return {
    station,
    listeners: listenerCounts(rs.stream.listenerCount),
    live: { is_live: false, streamer_name: "", broadcast_start: null, art: null },
    now_playing: { ...current, ...progress(current.played_at, current.duration, nowSec) },
    playing_next: rs.def.queue ? {
      cued_at: clock.start,
      played_at: current.played_at + current.duration,
      duration: rs.def.songs[next].length,
      playlist: "Rotation",
      is_request: false,
      song: songObject(rs.def, next, urls),
    } : null,
    song_history: clock.history.map((e) => historyEntry(rs, e, urls)),
    is_online: true,
    cache: "hit",
  };
}

module.exports = { stationObject, nowPlayingEntry, songObject };
