// The tuner dial: a scale with a needle and a ribbed wheel with momentum. When the wheel comes
// to rest the needle snaps onto the nearest channel and the dial reports it; it switches
// nothing itself.
console.log("[Tuner] Loading...");

const TUNER_BANDS = {
  fm: {
    min: 87.5,
    max: 108.0,
    unit: "MHz",
    step: 0.5,
    from: 88,
    to: 108,
    major: (f) => f % 2 === 0,
    label: (f) => String(f),
    fmt: (f) => (Tuner.roundHalfUp(f * 10) / 10).toFixed(1).replace(".", ","),
  },
  am: {
    min: 520,
    max: 1620,
    unit: "kHz",
    step: 20,
    from: 540,
    to: 1600,
    major: (f) => f % 200 === 0,
    label: (f) => String(f / 100),
    fmt: (f) => String(Tuner.roundHalfUp(f / 9) * 9),
  },
};

const PX_PER_STEP = 12;
const RIB_COUNT = 54;
const LOCK_STEPS = 0.5;

class Tuner {
  static TURN_PER_STEP = 0.65;
  static GLIDE_MIN_STEPS = 0.004;
  static GLIDE_DECAY = 0.93;
  static SNAP_TOLERANCE_STEPS = 0.008;
  static SNAP_FACTOR = 0.16;
  static PEEK_HIDE_MS = 1100;
  static FRAME_MS = 16;
  static EDGE_PX = 6;
  static MARK_GAP_PX = 8;
  static MARK_MIN_PX = 8;
  static MARK_BASE_PX = 12;
  static IDLE_TEXT = "· · ·";

  // Halves up, without the binary error of values such as 88.65 × 10.
  static roundHalfUp(value) {
    return Math.round(Number(value.toFixed(6)));
  }

  constructor(onTune, onPeek) {
    this.onTune = onTune;
    this.onPeek = onPeek;
    this.bandStations = { fm: [], am: [] };
    this.band = "fm";
    this.freq = 88.6;
    this.vel = 0;
    this.dragging = false;
    this.target = null;
    this.tunedId = null;
    this.lastFreq = { fm: null, am: null };
    this.running = false;
    this.peeking = false;
    this.peekId = null;
    this.peekTimer = null;
    this.ribs = [];
    this.marks = [];
    this.needle = null;
    this.bandBtn = null;
    this.pointerX = 0;
    this.pointerAt = 0;

    this.root = document.getElementById("tuner");
    this.wheel = document.getElementById("tuner-wheel");
    this.scale = document.getElementById("tuner-scale");
    this.freqEl = document.getElementById("tuner-freq");
    this.stationEl = document.getElementById("tuner-station");
    this.readout = this.root ? this.root.querySelector(".tuner-readout") : null;
    this.unitEl = this.root ? this.root.querySelector(".tuner-freq small") : null;

    if (this.wheel) {
      this.buildRibs();
      this.bindWheel();
      this.buildBandSwitch();
      window.addEventListener("resize", () => {
        if (!this.hasChannels()) return;
        this.render();
        this.fitMarks();
      });
    }
    this.renderBandSwitch();
  }

  // The entries of the band on the dial, in dial order.
  get stations() {
    return this.bandStations[this.band];
  }

  get bandTable() {
    return TUNER_BANDS[this.band];
  }

  hasChannels() {
    return Object.values(this.bandStations).some((entries) => entries.length > 0);
  }

  clamp(freq) {
    return Math.min(this.bandTable.max, Math.max(this.bandTable.min, freq));
  }

  // Percent of the track's width at which a position lies.
  percent(freq) {
    const table = this.bandTable;
    return (((freq - table.min) / (table.max - table.min)) * 100).toFixed(3) + "%";
  }

  static otherBand(band) {
    return Object.keys(TUNER_BANDS).find((key) => key !== band);
  }

  static element(tag, className) {
    const element = document.createElement(tag);
    element.className = className;
    return element;
  }

  // Channels outside the band's ends cannot be shown or reached, so they are left off.
  setChannels(band, channels) {
    const table = TUNER_BANDS[band];
    if (!table) return;
    const entries = (Array.isArray(channels) ? channels : [])
      .filter((c) => c && Number.isFinite(c.mhz) && c.mhz >= table.min && c.mhz <= table.max)
      .map((c) => ({ id: c.id, name: c.shortName || c.name, mhz: c.mhz }));
    // A stable sort: channels at one position keep the order given.
    entries.sort((a, b) => a.mhz - b.mhz);
    this.bandStations[band] = entries;
    if (band === this.band) {
      this.renderScale();
      this.render();
    }
    this.renderBandSwitch();
  }

  // ---- Scale ----

  renderScale() {
    this.marks = [];
    this.needle = null;
    if (!this.scale) return;
    const table = this.bandTable;
    const track = Tuner.element("div", "tuner-track");
    const ticks = Math.round((table.to - table.from) / table.step);
    for (let i = 0; i <= ticks; i += 1) {
      const f = table.from + i * table.step;
      const major = table.major(f);
      const tick = Tuner.element("div", major ? "tick major" : "tick");
      tick.style.left = this.percent(f);
      track.appendChild(tick);
      if (!major) continue;
      const number = Tuner.element("div", "num");
      number.textContent = table.label(f);
      number.style.left = this.percent(f);
      track.appendChild(number);
    }
    this.stations.forEach((entry, i) => {
      const mark = Tuner.element("div", i % 2 === 0 ? "mark high" : "mark low");
      mark.dataset.id = String(entry.id);
      mark.innerHTML = stationNameHTML(entry.name);
      mark.style.left = this.percent(entry.mhz);
      track.appendChild(mark);
      this.marks.push(mark);
    });
    this.needle = Tuner.element("div", "needle");
    track.appendChild(this.needle);
    this.scale.replaceChildren(Tuner.element("div", "tuner-glass"), track);
    requestAnimationFrame(() => this.fitMarks());
  }

  // Keeps the names 6 px inside the window and shrinks them together until no row overlaps.
  fitMarks() {
    if (!this.scale || this.marks.length === 0) return;
    for (const mark of this.marks) {
      mark.style.fontSize = "";
      mark.style.letterSpacing = "";
      mark.style.marginLeft = "";
    }
    const box = this.scale.getBoundingClientRect();
    this.clampMarks(box);
    const base = parseFloat(window.getComputedStyle(this.marks[0]).fontSize);
    const start = Number.isFinite(base) ? base : Tuner.MARK_BASE_PX;
    for (let size = start - 0.5; size >= Tuner.MARK_MIN_PX && this.marksOverlap(); size -= 0.5) {
      for (const mark of this.marks) {
        mark.style.fontSize = size + "px";
        mark.style.letterSpacing = ".04em";
      }
      this.clampMarks(box);
    }
  }

  clampMarks(box) {
    const inner = { left: box.left + Tuner.EDGE_PX, right: box.right - Tuner.EDGE_PX };
    for (const mark of this.marks) {
      mark.style.marginLeft = "";
      const rect = mark.getBoundingClientRect();
      if (rect.left < inner.left) mark.style.marginLeft = inner.left - rect.left + "px";
      else if (rect.right > inner.right) mark.style.marginLeft = -(rect.right - inner.right) + "px";
    }
  }

  marksOverlap() {
    return ["high", "low"].some((row) => {
      const rects = this.marks
        .filter((mark) => mark.classList.contains(row))
        .map((mark) => mark.getBoundingClientRect())
        .filter((rect) => rect.width > 0)
        .sort((a, b) => a.left - b.left);
      return rects.some((rect, i) => i > 0 && rect.left < rects[i - 1].right + Tuner.MARK_GAP_PX);
    });
  }

  // ---- Wheel ----

  buildRibs() {
    for (let i = 0; i < RIB_COUNT; i += 1) {
      const rib = Tuner.element("div", "tuner-rib");
      // First children, under the wheel's shade and grip.
      this.wheel.insertBefore(rib, this.wheel.firstChild);
      this.ribs.push(rib);
    }
  }

  bindWheel() {
    const wheel = this.wheel;
    wheel.addEventListener("pointerdown", (event) => this.press(event));
    wheel.addEventListener("pointermove", (event) => this.move(event));
    wheel.addEventListener("pointerup", () => this.release());
    wheel.addEventListener("pointercancel", () => this.release());
    // A release outside the window may reach the wheel only as the loss of its capture, or not
    // at all; the next move without a pressed button then ends the drag.
    wheel.addEventListener("lostpointercapture", () => this.release());
  }

  press(event) {
    // The wheel takes the whole gesture: no text selection or native drag starts with it, which
    // would take the pointer's release away from the wheel.
    event.preventDefault();
    this.dragging = true;
    this.target = null;
    this.vel = 0;
    this.showPeek();
    this.pointerX = event.clientX;
    this.pointerAt = performance.now();
    if (typeof this.wheel.setPointerCapture === "function") {
      try {
        this.wheel.setPointerCapture(event.pointerId);
      } catch (error) {
        // Without capture the wheel still follows moves over it.
      }
    }
    this.kick();
  }

  // A move to the right lowers the frequency.
  move(event) {
    if (!this.dragging) return;
    if (event.buttons === 0) {
      this.release();
      return;
    }
    const now = performance.now();
    const change = (-(event.clientX - this.pointerX) * this.bandTable.step) / PX_PER_STEP;
    this.freq = this.clamp(this.freq + change);
    this.render();
    this.vel = (change / Math.max(1, now - this.pointerAt)) * Tuner.FRAME_MS;
    this.pointerX = event.clientX;
    this.pointerAt = now;
  }

  release() {
    if (!this.dragging) return;
    this.dragging = false;
    this.kick();
  }

  // ---- Motion ----

  kick() {
    if (this.running) return;
    this.running = true;
    requestAnimationFrame(() => this.frame());
  }

  // One animation frame: held, gliding, snapping or settled.
  frame() {
    const step = this.bandTable.step;
    // A held wheel moves only with the pointer, and each move draws at once: the loop rests
    // until the release starts it again.
    if (this.dragging) {
      this.running = false;
      return;
    }
    if (Math.abs(this.vel) > Tuner.GLIDE_MIN_STEPS * step) {
      this.freq = this.clamp(this.freq + this.vel);
      this.vel *= Tuner.GLIDE_DECAY;
      this.render();
      requestAnimationFrame(() => this.frame());
      return;
    }
    this.vel = 0;
    const near = this.nearest();
    const goal = this.target !== null ? this.target : near ? near.mhz : null;
    if (goal === null) {
      this.endLoop();
      return;
    }
    if (Math.abs(goal - this.freq) > Tuner.SNAP_TOLERANCE_STEPS * step) {
      this.freq = this.clamp(this.freq + Tuner.SNAP_FACTOR * (goal - this.freq));
      this.render();
      requestAnimationFrame(() => this.frame());
      return;
    }
    this.freq = goal;
    this.target = null;
    this.render();
    this.settle();
    this.endLoop();
  }

  endLoop() {
    this.running = false;
    this.hidePeek();
  }

  // Of equal distances the earlier entry, the lower position, wins.
  nearest() {
    let best = null;
    let bestDistance = Infinity;
    for (const entry of this.stations) {
      const distance = Math.abs(entry.mhz - this.freq);
      if (distance < bestDistance - 1e-9) {
        best = entry;
        bestDistance = distance;
      }
    }
    return best;
  }

  // Reports the channel under the needle unless it was the last one reported or moved to.
  settle() {
    const near = this.nearest();
    if (!near || near.id === this.tunedId) return;
    this.tunedId = near.id;
    if (typeof this.onTune === "function") this.onTune(near.id);
  }

  // ---- Drawing ----

  render() {
    const table = this.bandTable;
    this.renderRibs();
    const near = this.nearest();
    const locked = near !== null && Math.abs(near.mhz - this.freq) < LOCK_STEPS * table.step;
    if (this.freqEl) this.freqEl.textContent = table.fmt(locked ? near.mhz : this.freq);
    if (this.stationEl) {
      if (locked) this.stationEl.innerHTML = stationNameHTML(near.name);
      else this.stationEl.textContent = Tuner.IDLE_TEXT;
    }
    if (this.needle) this.needle.style.left = this.percent(this.freq);
    const lit = locked ? String(near.id) : null;
    for (const mark of this.marks) mark.classList.toggle("on", mark.dataset.id === lit);
    document.body.classList.toggle("tuning", !locked);
    if (this.peeking && near && near.id !== this.peekId) {
      this.peekId = near.id;
      if (typeof this.onPeek === "function") this.onPeek(near.id);
    }
  }

  // The ribs turn with the needle; the back half of the wheel is hidden.
  renderRibs() {
    if (!this.wheel || this.ribs.length === 0) return;
    const width = this.wheel.clientWidth;
    if (!width) return;
    const radius = width / 2;
    const turn = (this.freq / this.bandTable.step) * Tuner.TURN_PER_STEP;
    const full = 2 * Math.PI;
    this.ribs.forEach((rib, i) => {
      const angle = ((((i / RIB_COUNT) * full + turn) % full) + full) % full;
      const c = Math.cos(angle);
      if (c <= 0.02) {
        rib.style.opacity = "0";
        return;
      }
      const shift = radius + 0.97 * radius * Math.sin(angle) - 2;
      rib.style.opacity = (0.2 + 0.8 * c).toFixed(3);
      rib.style.transform = "translateX(" + shift.toFixed(1) + "px) scaleX(" + (0.3 + 0.7 * c).toFixed(3) + ")";
    });
  }

  // ---- Bands ----

  buildBandSwitch() {
    if (!this.readout) return;
    const button = Tuner.element("button", "band-toggle");
    button.type = "button";
    button.setAttribute("aria-label", "FM / AM");
    button.addEventListener("click", () => this.setBand(Tuner.otherBand(this.band)));
    this.readout.appendChild(button);
    this.bandBtn = button;
  }

  renderBandSwitch() {
    const other = Tuner.otherBand(this.band);
    if (this.bandBtn) {
      const on = Tuner.element("span", "band-on");
      on.textContent = this.band.toUpperCase();
      const off = Tuner.element("span", "band-off");
      off.textContent = other.toUpperCase();
      this.bandBtn.replaceChildren(on, off);
      this.bandBtn.classList.toggle("hidden", this.bandStations[other].length === 0);
    }
    document.body.setAttribute("data-band", this.band);
  }

  putOnDial(band) {
    this.lastFreq[this.band] = this.freq;
    this.band = band;
    if (this.root) this.root.setAttribute("data-band", band);
    this.renderBandSwitch();
    if (this.unitEl) this.unitEl.textContent = TUNER_BANDS[band].unit;
  }

  // The band switch: reports the channel nearest to the needle at once.
  setBand(band) {
    if (band === this.band || !Object.prototype.hasOwnProperty.call(TUNER_BANDS, band)) return;
    this.putOnDial(band);
    const first = this.stations[0];
    const left = this.lastFreq[band];
    this.freq = left !== null ? left : first ? first.mhz : this.bandTable.min;
    this.tunedId = null;
    this.vel = 0;
    this.target = null;
    this.renderScale();
    this.render();
    this.settle();
  }

  // Moves the dial to a channel of either band and reports nothing.
  tuneTo(id, animate = true) {
    const band = Object.keys(TUNER_BANDS).find((key) => this.bandStations[key].some((e) => e.id === id));
    if (!band) return;
    const entry = this.bandStations[band].find((e) => e.id === id);
    if (band !== this.band) {
      this.putOnDial(band);
      // The needle starts where this band was left, not at a position in the other unit.
      const left = this.lastFreq[band];
      this.freq = left !== null ? left : entry.mhz;
      this.renderScale();
    }
    this.tunedId = entry.id;
    if (!animate) {
      this.freq = entry.mhz;
      this.render();
      return;
    }
    this.target = entry.mhz;
    this.kick();
  }

  // ---- Peek overlay ----

  showPeek() {
    clearTimeout(this.peekTimer);
    this.peekTimer = null;
    this.peeking = true;
    this.peekId = null;
    if (this.root) this.root.classList.add("peek");
    this.render();
  }

  hidePeek() {
    if (!this.peeking) return;
    clearTimeout(this.peekTimer);
    this.peekTimer = setTimeout(() => {
      this.peekTimer = null;
      this.peeking = false;
      if (this.root) this.root.classList.remove("peek");
    }, Tuner.PEEK_HIDE_MS);
  }
}
