// Five-band equalizer for the radio streams: six presets and five sliders in a bottom sheet,
// stored per device. A flat setting keeps the stream on a plain element without Web Audio.
console.log("[Equalizer] Loading...");

const EQ_BANDS = [
  { frequency: 60, type: "lowshelf", label: "60" },
  { frequency: 230, type: "peaking", label: "230" },
  { frequency: 910, type: "peaking", label: "910" },
  { frequency: 3600, type: "peaking", label: "3.6k" },
  { frequency: 14000, type: "highshelf", label: "14k" },
];

// Name to gains in dB, in band order; the order is that of the buttons and of detection.
const EQ_PRESETS = {
  Normal: [0, 0, 0, 0, 0],
  Bass: [6, 4, 0, 0, 1],
  Rock: [4, 2, -1, 2, 4],
  Pop: [-1, 2, 4, 2, -1],
  Stimme: [-2, 0, 3, 4, 1],
  Nacht: [3, 1, 0, -2, -4],
};

const EQ_STORE_KEY = "zr_eq";

class Equalizer {
  static MAX_DB = 12;
  // Gains glide rather than jump, so dragging a band does not click.
  static GLIDE_SECONDS = 0.05;
  static Q = 1.0;

  constructor(player) {
    this.player = player;
    this.ctx = null;
    this.filters = [];
    this.routedEl = null;
    this.gains = [0, 0, 0, 0, 0];
    this.preset = "Normal";
    this.sheetBuilt = false;
    const stored = Settings.getJSON(EQ_STORE_KEY, null);
    if (stored && typeof stored === "object" && Array.isArray(stored.gains) &&
        stored.gains.length === EQ_BANDS.length) {
      this.gains = stored.gains.slice();
      this.preset = typeof stored.preset === "string" && stored.preset !== "" ? stored.preset : null;
    }
    this.render();
    // Web Audio may start only within a user gesture: the first station start activates.
    this.pending = !this.isFlat();
  }

  isFlat() {
    return this.gains.every((gain) => Number(gain) === 0);
  }

  static presetOf(gains) {
    const name = Object.keys(EQ_PRESETS).find((key) =>
      EQ_PRESETS[key].every((gain, i) => Number(gains[i]) === gain));
    return name === undefined ? null : name;
  }

  activate() {
    if (this.isFlat()) {
      if (this.routedEl) {
        this.routedEl = null;
        this.filters = [];
        this.player.replaceAudio(false);
      }
      return;
    }
    try {
      if (!this.ctx) this.ctx = Equalizer.createContext();
      if (this.ctx.state === "suspended") Promise.resolve(this.ctx.resume()).catch(() => {});
      if (this.routedEl !== this.player.audio) this.route();
      this.applyGains();
    } catch (error) {
      console.warn("[Equalizer] Web Audio unavailable:", error);
    }
  }

  static createContext() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (typeof Context !== "function") throw new Error("no AudioContext");
    return new Context();
  }

  // Feeds the player's element through the five filters; a routed element must be cross-origin.
  route() {
    const current = this.player.audio;
    const element = current && current.crossOrigin === "anonymous" ? current : this.player.replaceAudio(true);
    const source = this.ctx.createMediaElementSource(element);
    const filters = EQ_BANDS.map((band) => {
      const filter = this.ctx.createBiquadFilter();
      filter.type = band.type;
      filter.frequency.value = band.frequency;
      filter.Q.value = Equalizer.Q;
      return filter;
    });
    source.connect(filters[0]);
    for (let i = 1; i < filters.length; i += 1) filters[i - 1].connect(filters[i]);
    filters[filters.length - 1].connect(this.ctx.destination);
    this.filters = filters;
    this.routedEl = element;
  }

  applyGains() {
    const start = this.ctx.currentTime;
    this.filters.forEach((filter, i) => {
      filter.gain.setTargetAtTime(Number(this.gains[i]), start, Equalizer.GLIDE_SECONDS);
    });
  }

  setPreset(name) {
    if (!Object.prototype.hasOwnProperty.call(EQ_PRESETS, name)) return;
    this.gains = EQ_PRESETS[name].slice();
    this.preset = name;
    this.changed();
  }

  setBand(index, db) {
    const value = Math.round(Number(db));
    if (!Number.isInteger(index) || index < 0 || index >= EQ_BANDS.length || !Number.isFinite(value)) return;
    // `+ 0` turns a rounded -0 into 0.
    this.gains[index] = Math.max(-Equalizer.MAX_DB, Math.min(Equalizer.MAX_DB, value)) + 0;
    this.preset = Equalizer.presetOf(this.gains);
    this.changed();
  }

  changed() {
    Settings.setJSON(EQ_STORE_KEY, { gains: this.gains.slice(), preset: this.preset });
    this.activate();
    this.render();
  }

  render() {
    const presets = document.getElementById("eq-presets");
    const bands = document.getElementById("eq-bands");
    if (!presets || !bands) return;
    if (!this.sheetBuilt) this.buildSheet(presets, bands);
    for (const button of presets.querySelectorAll(".eq-preset")) {
      button.classList.toggle("on", button.dataset.p === this.preset);
    }
    bands.querySelectorAll(".eq-band").forEach((column, i) => {
      const gain = Number(this.gains[i]) || 0;
      const knobTop = 50 - (gain / (2 * Equalizer.MAX_DB)) * 100;
      const text = column.querySelector(".eq-db");
      const fill = column.querySelector(".eq-fill");
      const knob = column.querySelector(".eq-knob");
      if (text) text.textContent = (gain > 0 ? "+" : "") + gain + " dB";
      if (knob) knob.style.top = knobTop + "%";
      if (fill) {
        fill.style.top = Math.min(50, knobTop) + "%";
        fill.style.bottom = 100 - Math.max(50, knobTop) + "%";
      }
    });
    const button = document.getElementById("eq-btn");
    if (button) button.classList.toggle("active-eq", !this.isFlat());
  }

  buildSheet(presets, bands) {
    this.sheetBuilt = true;
    for (const name of Object.keys(EQ_PRESETS)) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "eq-preset";
      button.textContent = name;
      button.dataset.p = name;
      button.addEventListener("click", () => this.setPreset(name));
      presets.appendChild(button);
    }
    EQ_BANDS.forEach((band, i) => {
      const column = Equalizer.div("eq-band");
      const track = Equalizer.div("eq-track");
      track.dataset.i = String(i);
      track.append(Equalizer.div("eq-zero"), Equalizer.div("eq-fill"), Equalizer.div("eq-knob"));
      const label = Equalizer.div("eq-hz");
      label.textContent = band.label;
      column.append(Equalizer.div("eq-db"), track, label);
      this.bindDrag(track, i);
      bands.appendChild(column);
    });
  }

  static div(className) {
    const element = document.createElement("div");
    element.className = className;
    return element;
  }

  // A press captures the pointer; the band follows it until release or cancel.
  bindDrag(track, index) {
    let dragging = false;
    const follow = (event) => {
      const box = track.getBoundingClientRect();
      if (!box.height) return;
      this.setBand(index, (0.5 - (event.clientY - box.top) / box.height) * 2 * Equalizer.MAX_DB);
    };
    track.addEventListener("pointerdown", (event) => {
      dragging = true;
      if (typeof track.setPointerCapture === "function") {
        try {
          track.setPointerCapture(event.pointerId);
        } catch (error) {
          // Without capture the drag still follows moves over the track.
        }
      }
      follow(event);
    });
    track.addEventListener("pointermove", (event) => {
      if (dragging) follow(event);
    });
    const end = () => {
      dragging = false;
    };
    track.addEventListener("pointerup", end);
    track.addEventListener("pointercancel", end);
  }
}
