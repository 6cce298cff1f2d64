"use strict";
// The stand-in as a whole: the three hosts on their ports, the stations' live state, the
// update offer, the request log and the control endpoint.
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { STATIONS } = require("./catalog");
const { splitFrames } = require("./mp3");
const { SAMPLE_RATE } = require("./audio");
const { StationClock } = require("./schedule");
const { LiveStream } = require("./stream");
const { MusicCatalog } = require("./music");
const { UpdatePublisher } = require("./update");
const { HostFaults } = require("./faults");
const { HostListener } = require("./listen");
const { RequestLog } = require("./log");
const { hostHandler } = require("./respond");
const { radioRoutes, musicRoutes, webRoutes } = require("./routes");
const { controlServer } = require("./control");
const { statePaths } = require("../prepare");

const ROUTES = { radio: radioRoutes, music: musicRoutes, web: webRoutes };
const nowSec = () => Math.floor(Date.now() / 1000);

class DevRadio {
  // state: a prepared state folder; ports: a port plan (lib/ports.js); logFile: the request log.
  constructor({ state, ports, logFile, burstMs }) {
    this.paths = statePaths(state);
    this.plan = ports;
    this.log = new RequestLog(logFile);
    this.workDir = fs.mkdtempSync(path.join(os.tmpdir(), "zr-dev-radio-"));
    const epochMs = Date.now();
    // Listed by name, as AzuraCast lists them, which is not the order of their ids.
    const byName = [...STATIONS].sort((a, b) => a.name.localeCompare(b.name));
    this.stations = byName.map((def) => ({
      def,
      clock: new StationClock(def, nowSec()),
      stream: new LiveStream(splitFrames(fs.readFileSync(this.paths.audio(def))).map((f) => f.data), {
        sampleRate: SAMPLE_RATE, epochMs, burstMs,
      }),
      offline: false,
    }));
    const tls = { key: fs.readFileSync(this.paths.tls.key), cert: fs.readFileSync(this.paths.tls.cert) };
    this.hosts = {};
    for (const name of Object.keys(ROUTES)) {
      const faults = new HostFaults();
      const handler = hostHandler({ name, faults, log: this.log, route: ROUTES[name](this) });
      const onReset = (port) => this.log.add({ host: name, port, fault: "reset" });
      this.hosts[name] = { faults, listener: new HostListener({ name, tls, handler, faults, ports: ports[name], onReset }) };
    }
    this.control = controlServer(this);
  }

  async start() {
    for (const host of Object.values(this.hosts)) await host.listener.start();
    const origin = (scheme, port) => `${scheme}://127.0.0.1:${port}`;
    const p = this.ports();
    this.urls = {
      radio: origin("https", p.radio.https),
      radioPlain: origin("http", p.radio.https),
      music: origin("https", p.music.https),
      web: origin("https", p.web.https),
      webPlain: origin("http", p.web.http),
    };
    this.music = new MusicCatalog(this.urls);
    this.update = new UpdatePublisher({
      workDir: this.workDir,
      keys: { trusted: this.paths.updateKey.sec, other: this.paths.otherKey.sec },
      baseUrl: this.urls.web,
    });
    await new Promise((resolve, reject) => {
      this.control.once("error", reject);
      this.control.listen(this.plan.control, "127.0.0.1", resolve);
    });
    return this.ports();
  }

  async stop() {
    for (const rs of this.stations) rs.stream.close();
    await Promise.all(Object.values(this.hosts).map((h) => h.listener.stop()));
    this.control.closeAllConnections();
    await new Promise((resolve) => this.control.close(() => resolve()));
    fs.rmSync(this.workDir, { recursive: true, force: true });
  }

  ports() {
    const p = { control: this.control.address()?.port ?? this.plan.control };
    for (const [name, host] of Object.entries(this.hosts)) p[name] = { ...host.listener.ports };
    return p;
  }

  findStation(key) {
    return this.stations.find((rs) => String(rs.def.id) === key || rs.def.shortcode === key) || null;
  }

  // Control operations; each returns an error text or null.

  async changeHost(name, change) {
    const host = this.hosts[name];
    if (!host) return `host must be one of ${Object.keys(this.hosts).join(", ")}`;
    const error = host.faults.change(change);
    if (error) return error;
    if (host.faults.mode === "refuse") await host.listener.stop();
    else await host.listener.start();
    return null;
  }

  changeStation(key, { stall, advance, end_in: endIn, offline }) {
    const rs = this.findStation(String(key));
    if (!rs) return `unknown station ${key}`;
    if (endIn !== undefined && !(Number.isFinite(endIn) && endIn >= 0)) return "end_in must be a number of seconds";
    if (stall !== undefined) rs.stream.stalled = Boolean(stall);
    if (offline !== undefined) {
      rs.offline = Boolean(offline);
      if (rs.offline) rs.stream.close();
    }
    if (advance) rs.clock.advance(nowSec());
    if (endIn !== undefined) rs.clock.endIn(nowSec(), Math.round(endIn));
    return null;
  }

  async reset() {
    for (const name of Object.keys(this.hosts)) {
      this.hosts[name].faults.reset();
      await this.hosts[name].listener.start();
    }
    for (const rs of this.stations) {
      rs.stream.stalled = false;
      rs.offline = false;
    }
    this.update.publish({});
  }

  state() {
    const now = nowSec();
    return {
      ports: this.ports(),
      urls: this.urls,
      hosts: Object.fromEntries(Object.entries(this.hosts).map(([n, h]) => [n, h.faults.toJSON()])),
      stations: this.stations.map((rs) => {
        rs.clock.sync(now);
        const song = rs.def.songs[rs.clock.index];
        return {
          id: rs.def.id, shortcode: rs.def.shortcode, stalled: rs.stream.stalled, offline: rs.offline,
          listeners: rs.stream.listenerCount, song: `${song.artist} - ${song.title}`,
          played_at: rs.clock.playedAt(), duration: rs.clock.slot(rs.clock.index),
        };
      }),
      update: { variant: this.update.current.variant, version: this.update.current.version },
      logged: this.log.count,
    };
  }
}

module.exports = { DevRadio };
