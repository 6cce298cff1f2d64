// The AM band: one video channel per episode that has clips in the generated clip table.
console.log("[AmBand] Loading...");

// Folder of the clip media among the embedded assets.
const AM_BASE = "am";

// The label under which every AM clip is shown as its artist.
const AM_ARTIST = "ZENTROVA AM";

const AM_EPISODES = [
  { id: "am-a1", dir: "a1", name: "Teil 1", khz: 630 },
  { id: "am-a2", dir: "a2", name: "Nachtfunk", khz: 900 },
  { id: "am-a3", dir: "a3", name: "Teil 3", khz: 1170 },
  { id: "am-a4", dir: "a4", name: "Teil 4", khz: 1440 },
];

function amBandChannels() {
  const table = typeof AM_CLIPS === "object" && AM_CLIPS !== null ? AM_CLIPS : {};
  return AM_EPISODES
    .filter((episode) => Array.isArray(table[episode.dir]) && table[episode.dir].length > 0)
    .map((episode) => {
      const clips = table[episode.dir];
      const about = "<p>" + escapeHTML(episode.name) + " rund um die Uhr: " + clips.length +
        " Szenen in zufälliger Reihenfolge.</p>";
      return new VideoChannel({ ...episode, artist: AM_ARTIST, clips, about }, AM_BASE);
    });
}
