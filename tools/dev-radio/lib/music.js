"use strict";
// The music host's song records: pictures on the music host, a band text, and the answer
// form each song is given in (see catalog.js).
const { STATIONS, BIOS, songText, songId } = require("./catalog");

function slug(text) {
  return text.normalize("NFKD").replace(/[^\w]+/g, "-").replace(/^-|-$/g, "").toLowerCase();
}

// Band texts carry what the page's sanitiser must deal with: headings it keeps (h3) and drops
// (h2, ul), https and http links, a script element, an onclick attribute and a comment.
function bandInfo(song, urls) {
  return [
    `<h3>Über ${song.artist}</h3>`,
    `<p><strong>${song.artist}</strong>: ${BIOS[song.artist]}</p>`,
    `<p>Aktuelles Album: <em>${song.album}</em> (${song.genre}).<br>`,
    `Mehr im <a href="${urls.web}/support" class="ext">Fanclub</a> und im `,
    `<a href="${urls.webPlain}/impressum">Label-Archiv</a>.</p>`,
    "<h2>Diskografie</h2>",
    `<ul><li>${song.album}</li><li>Live im Funkhaus</li></ul>`,
    "<hr>",
    `<p onclick="window.zrBandInfoClicked = true">Tour 2026: Termine folgen.</p>`,
    "<script>window.zrBandInfoScriptRan = true;</script>",
    "<!-- Redaktion: Text geprüft -->",
  ].join("\n");
}

// Pictures vary by song: some records have no album cover (the page then uses the artist
// photo), some no banners.
function record(song, index, urls) {
  const artist = slug(song.artist);
  const media = (kind, n) => `${urls.music}/media/${kind}/${artist}-${n}.png`;
  const album = (n) => `${urls.music}/media/album/${slug(song.album)}-${n}.png`;
  const id = songId(songText(song));
  return {
    song_id: `zm-${id.slice(0, 12)}`,
    artist: song.artist,
    title: song.title,
    album: song.album,
    album_cover: index % 3 === 1 ? "" : `${urls.music}/media/cover/${slug(song.album)}.png`,
    artist_image: media("artist", 1),
    artist_images: [media("artist", 1), media("artist", 2), media("artist", 3)],
    artist_banners: index % 2 ? [] : [media("banner", 1), media("banner", 2)],
    album_images: [album(1), album(2)],
    band_info: bandInfo(song, urls),
  };
}

function answer(form, rec) {
  switch (form) {
    case "array": return { status: 200, body: { data: [rec] } };
    case "object": return { status: 200, body: { data: rec } };
    case "flat": return { status: 200, body: rec };
    case "empty": return { status: 200, body: { data: [] } };
    default: return { status: 404, body: { error: "Song not found" } };
  }
}

// Looks songs up by the keys the page sends: the AzuraCast song id, and artist and title
// joined with nothing or with "|" (songs without an id).
class MusicCatalog {
  constructor(urls) {
    this.byKey = new Map();
    for (const station of STATIONS) {
      station.songs.forEach((song, index) => {
        const entry = { form: song.music, record: record(song, index, urls) };
        for (const key of [songId(songText(song)), `${song.artist}${song.title}`, `${song.artist}|${song.title}`]) {
          this.byKey.set(key, entry);
        }
      });
    }
  }

  lookup(key) {
    const entry = this.byKey.get(key);
    return entry ? answer(entry.form, entry.record) : answer("missing");
  }
}

module.exports = { MusicCatalog };
