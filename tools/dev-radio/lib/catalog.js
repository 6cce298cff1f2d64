"use strict";
const crypto = require("node:crypto");
// The demo stations, their playlists and what the music host knows about each song.
//
// Station variants follow what real AzuraCast installations send: `listen` says how the
// station's stream address is given ("https": listen_url on the radio host, "http": a plain
// http listen_url, "mount": listen_url null and the address only in the mount, "no-mounts":
// listen_url set and mounts empty). `historyLength` is the station's song_history length,
// `queue` false leaves playing_next null. `sound` is the station's audible signature:
// a drone on `root` plus notes (semitones above root, null = rest) on an even grid.
//
// Song `length` is in seconds (the queue reports it as a float); `art` false gives AzuraCast's
// default album art; `music` is the form of the music host's answer: "array" ({"data":[r]}),
// "object" ({"data":r}), "flat" (r), "empty" ({"data":[]}) or "missing" (404).

const STATIONS = [
  {
    id: 2, shortcode: "zentrova_radio", name: "ZENTROVA Radio",
    description: "Der Hauptsender: Pop, Indie und alles dazwischen.",
    listen: "https", bitrate: 128, historyLength: 5, queue: true, customFields: "list",
    sound: { root: 440, wave: "sine", drone: 0.18, steps: [0, null, 4, null, 7, null, 4, null, 12, null, 7, null, 4, null, null, null] },
    songs: [
      { artist: "Nordlicht Kollektiv", title: "Morgen über Hamburg", album: "Hafenlichter", genre: "Pop", length: 24, music: "array" },
      { artist: "Lena Sturm", title: "Papierflieger", album: "Wolkenkarten", genre: "Pop", length: 18.6, music: "object" },
      { artist: "Die Zwischenräume", title: "Kein Signal", album: "Funkstille", genre: "Indie", length: 31, music: "flat", art: false },
      { artist: "Mira Vogt", title: "Zentrova Sunrise", album: "Frühschicht", genre: "Electro-Pop", length: 15, music: "missing" },
      { artist: "Kapitän Kurzwelle", title: "Antenne", album: "Äther", genre: "Rock", length: 27.25, music: "array" },
    ],
  },
  {
    id: 4, shortcode: "zentrova_80s", name: "ZENTROVA 80s",
    description: "Die größten Hits der Achtziger.",
    listen: "http", bitrate: 128, historyLength: 10, queue: true, customFields: "map",
    sound: { root: 587.33, wave: "square", drone: 0.12, steps: [0, 0, 12, 0, 7, 0, 12, 7, 0, 0, 12, 0, 5, 7, 12, null] },
    songs: [
      { artist: "Neon Parade", title: "Kassettenherz", album: "Synthwelle", genre: "Synthpop", length: 22, music: "array" },
      { artist: "Die Laserkinder", title: "Telefonzelle", album: "Rückspiegel", genre: "NDW", length: 33, music: "object" },
      { artist: "Chrom & Kirsch", title: "Walkman Sommer", album: "Bandsalat", genre: "Synthpop", length: 12.5, music: "empty" },
      { artist: "Modul 84", title: "Bildschirmschoner", album: "Pixelnacht", genre: "Electro", length: 28, music: "flat", art: false },
      { artist: "Ursula Funk", title: "Rollschuhdisco", album: "Spiegelkugel", genre: "Disco", length: 19, music: "array" },
    ],
  },
  {
    id: 5, shortcode: "zentrova_samtklang", name: "ZENTROVA Samtklang",
    description: "Liebeslieder und leise Töne.",
    listen: "mount", bitrate: 128, historyLength: 3, queue: true, customFields: "list",
    sound: { root: 329.63, wave: "sine", drone: 0.25, tremolo: 8, steps: [0, null, null, null, 7, null, null, null, 4, null, null, null, 11, null, 7, null] },
    songs: [
      { artist: "Clara Mond", title: "Leise Jahre", album: "Sternenstaub", genre: "Ballade", length: 35, music: "array" },
      { artist: "Jonas Wellen", title: "Nur du und das Meer", album: "Gezeiten", genre: "Soul", length: 26.8, music: "object" },
      { artist: "Samtpfote", title: "Abendlicht", album: "Dämmerung", genre: "Chanson", length: 40, music: "flat" },
      { artist: "Elif Sommer", title: "Zwei Tassen Tee", album: "Küchenfenster", genre: "Pop", length: 21, music: "missing", art: false },
    ],
  },
  {
    id: 6, shortcode: "zentrova_moxlo", name: "ZENTROVA Moxlo",
    description: "Beats, Bass und Nachtschicht.",
    listen: "no-mounts", bitrate: 192, historyLength: 15, queue: true, customFields: "list",
    sound: { root: 784, wave: "triangle", drone: 0.1, steps: [0, 0, null, 0, 0, null, 0, 12, 0, 0, null, 0, 3, null, 0, null] },
    songs: [
      { artist: "MOXLO", title: "Bass im Treppenhaus", album: "Betonklang", genre: "Electronic", length: 14, music: "array" },
      { artist: "Kid Kobalt", title: "Don't Stop", album: "Dachterrasse", genre: "Hip-Hop", length: 23, music: "object" },
      { artist: "Frequenzbande", title: "Stromausfall (Remix)", album: "Kurzschluss", genre: "Techno", length: 17.4, music: "flat" },
      { artist: "Tiefgarage", title: "Betonblumen", album: "Ebene -2", genre: "House", length: 29, music: "empty", art: false },
    ],
  },
  {
    id: 9, shortcode: "zentrova_jazz", name: "ZENTROVA Jazz",
    description: "Jazz für späte Stunden.",
    listen: "https", bitrate: 96, historyLength: 0, queue: false, customFields: "list", relay: true,
    sound: { root: 261.63, wave: "sine", drone: 0.2, steps: [0, null, 3, 7, null, 10, null, 7, 0, null, 3, null, 7, 10, 7, null] },
    songs: [
      { artist: "Das Rote Trio", title: "Kellerblues", album: "Gewölbe", genre: "Jazz", length: 38, music: "array" },
      { artist: "Ada Nachtigall", title: "Mondscheinwalzer", album: "Nachtfalter", genre: "Vocal Jazz", length: 25, music: "object" },
      { artist: "Quartett Blau", title: "Regen auf Asphalt", album: "Großstadt", genre: "Cool Jazz", length: 32.5, music: "flat" },
      { artist: "Max Bebop", title: "Späte Bahn", album: "Letzte Runde", genre: "Bebop", length: 11, music: "missing" },
    ],
  },
];

// One line per artist for the band texts of the music host.
const BIOS = {
  "Nordlicht Kollektiv": "fünf Freunde aus Hamburg, die seit 2014 Hafengeräusche in Popsongs verwandeln.",
  "Lena Sturm": "Singer-Songwriterin aus Leipzig mit einer Schwäche für Papier und Wind.",
  "Die Zwischenräume": "ein Indie-Trio, das am liebsten zwischen zwei Sendern spielt.",
  "Mira Vogt": "Produzentin und Frühaufsteherin aus Köln.",
  "Kapitän Kurzwelle": "Rock aus dem Funkraum, seit 1998 auf allen Frequenzen.",
  "Neon Parade": "Synthesizer, Schulterpolster und ein Herz aus Magnetband.",
  "Die Laserkinder": "die Neue Deutsche Welle, neu aufgeladen.",
  "Chrom & Kirsch": "ein Duo aus Düsseldorf zwischen Glanz und Süße.",
  "Modul 84": "ein Mann, vier Maschinen und kein Bildschirm ohne Schoner.",
  "Ursula Funk": "die Königin der Rollschuhbahn.",
  "Clara Mond": "Balladen für lange Abende und kurze Nächte.",
  "Jonas Wellen": "Soul von der Nordsee.",
  "Samtpfote": "Chansons auf leisen Sohlen.",
  "Elif Sommer": "Lieder aus dem Küchenfenster, warm wie frischer Tee.",
  "MOXLO": "der Namensgeber des Senders, Bass bis in den Keller.",
  "Kid Kobalt": "Reime vom Dach, Beats aus dem Hinterhof.",
  "Frequenzbande": "Techno, der jeden Sicherungskasten herausfordert.",
  "Tiefgarage": "House aus der zweiten Ebene.",
  "Das Rote Trio": "Blues aus dem Gewölbekeller, seit drei Jahrzehnten.",
  "Ada Nachtigall": "eine Stimme wie Mondschein über der Spree.",
  "Quartett Blau": "Cool Jazz für verregnete Großstadtnächte.",
  "Max Bebop": "Bebop für die letzte Bahn nach Hause.",
};

// AzuraCast's song id: md5 of the song text, lowercased, with blanks, hyphens, quotes, tabs
// and line breaks removed.
function songText(song) {
  return song.artist ? `${song.artist} - ${song.title}` : song.title;
}

function songId(text) {
  const base = text.slice(0, 150).replace(/[ \-"'\t\n\r]/g, "").toLowerCase();
  return crypto.createHash("md5").update(base, "utf8").digest("hex");
}

// The song id AzuraCast gives every offline station's placeholder song.
const OFFLINE_SONG_ID = "5a6a865199cf5df73b1417326d2ff24f";

module.exports = { STATIONS, BIOS, songText, songId, OFFLINE_SONG_ID };
