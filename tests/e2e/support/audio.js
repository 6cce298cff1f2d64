"use strict";
// Sound in a session: a PulseAudio daemon whose default sink is a null sink named "out",
// recordings of what plays into it (from its monitor), and loudness measured by sox.
const fs = require("node:fs");
const path = require("node:path");
const { run, check, until } = require("./exec");

const RATE = 44100;
const CHANNELS = 2;
const FRAME_BYTES = CHANNELS * 2;
const BYTES_PER_SECOND = RATE * FRAME_BYTES;
const PAREC_ARGS = ["-d", "out.monitor", "--raw", "--format=s16le", `--rate=${RATE}`, `--channels=${CHANNELS}`];

async function startPulse(session) {
  const dir = session.dirs.pulse;
  const daemon = session.spawn("pulseaudio", [
    "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no", "--log-target=stderr",
    "--load=module-null-sink sink_name=out",
    `--load=module-native-protocol-unix socket=${path.join(dir, "native")} auth-anonymous=1`,
  ], { name: "pulseaudio", env: { PULSE_STATE_PATH: path.join(dir, "state"), PULSE_RUNTIME_PATH: dir } });
  await until("the sound server", async () => {
    if (!daemon.running) throw daemon.failure("ended");
    await session.check("pactl", ["info"]);
    return true;
  });
  await session.check("pactl", ["set-default-sink", "out"]);
  // An idle null sink renders in blocks of two seconds, so a first stream would wait up to that
  // long. A low-latency listener kept open, and a restart of the sink once it listens, make
  // every recording start at once.
  const keeper = session.spawn("parec", [...PAREC_ARGS, "--latency-msec=20"], { name: "parec (latency)", binaryStdout: true });
  keeper.child.stdout.resume();
  await until("the latency listener", async () => (await session.check("pactl", ["list", "short", "source-outputs"])).trim() !== "");
  await session.check("pactl", ["suspend-sink", "out", "1"]);
  await session.check("pactl", ["suspend-sink", "out", "0"]);
  return daemon;
}

// What clients of the session read: the server's socket, and no daemon started on demand.
function pulseClientEnv(dir) {
  const config = path.join(dir, "client.conf");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(config, `autospawn = no\ncookie-file = ${path.join(dir, "cookie")}\n`);
  return { PULSE_SERVER: `unix:${path.join(dir, "native")}`, PULSE_CLIENTCONFIG: config };
}

function wavHeader(dataBytes) {
  const h = Buffer.alloc(44);
  h.write("RIFF", 0, "latin1");
  h.writeUInt32LE(36 + dataBytes, 4);
  h.write("WAVEfmt ", 8, "latin1");
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20); // PCM
  h.writeUInt16LE(CHANNELS, 22);
  h.writeUInt32LE(RATE, 24);
  h.writeUInt32LE(BYTES_PER_SECOND, 28);
  h.writeUInt16LE(CHANNELS * 2, 32);
  h.writeUInt16LE(16, 34);
  h.write("data", 36, "latin1");
  h.writeUInt32LE(dataBytes, 40);
  return h;
}

class Audio {
  constructor(session) {
    this.session = session;
    this.count = 0;
  }

  newFile() {
    return path.join(this.session.dirs.root, `recording-${++this.count}.wav`);
  }

  // Starts recording what plays into "out"; `stop()` resolves with the WAV file. The
  // recording holds the sound from the moment the first samples arrive.
  startRecording({ file = this.newFile(), limitSeconds = Infinity } = {}) {
    const parec = this.session.spawn("parec", [...PAREC_ARGS, "--latency-msec=20"], { name: "parec", binaryStdout: true });
    // Whole sample frames: a length such as 10.45 s is no whole number of bytes.
    const limit = Number.isFinite(limitSeconds) ? Math.round((limitSeconds * BYTES_PER_SECOND) / FRAME_BYTES) * FRAME_BYTES : Infinity;
    const parts = [];
    let bytes = 0;
    let full;
    const filled = new Promise((resolve) => {
      full = resolve;
    });
    parec.child.stdout.on("data", (d) => {
      if (bytes >= limit) return;
      const take = d.subarray(0, Math.min(d.length, limit - bytes));
      parts.push(take);
      bytes += take.length;
      if (bytes >= limit) full();
    });
    const stop = async () => {
      await parec.stop();
      const data = Buffer.concat(parts);
      const whole = data.subarray(0, data.length - (data.length % (CHANNELS * 2)));
      fs.writeFileSync(file, Buffer.concat([wavHeader(whole.length), whole]));
      return file;
    };
    return { program: parec, filled, stop, get seconds() { return bytes / BYTES_PER_SECOND; } };
  }

  // Records exactly `seconds` of sound into a WAV file and resolves with its path.
  async record(seconds, { file, timeoutMs = seconds * 1000 + 15000 } = {}) {
    const recording = this.startRecording({ file, limitSeconds: seconds });
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`recording got ${recording.seconds.toFixed(2)} of ${seconds} s within ${timeoutMs} ms`)), timeoutMs);
    });
    try {
      await Promise.race([recording.filled, late]);
    } finally {
      clearTimeout(timer);
    }
    return recording.stop();
  }

  // Streams playing into the server now: [{ index, sink, client, driver, format, corked }], a
  // paused one corked.
  async sinkInputs() {
    const out = await this.session.check("pactl", ["--format=json", "list", "sink-inputs"]);
    return JSON.parse(out).map((input) => ({
      index: input.index,
      sink: String(input.sink),
      client: String(input.client),
      driver: input.driver,
      format: input.sample_specification,
      corked: input.corked,
    }));
  }

  // Waits until something plays into the server.
  async waitForPlayback(timeoutMs = 10000) {
    return until("a stream playing into the sound server", async () => {
      const inputs = await this.sinkInputs();
      return inputs.length ? inputs : null;
    }, { timeoutMs, intervalMs: 100 });
  }
}

// sox's `stat` of a file, after `effects`: RMS and peak amplitude (0 to 1) and the RMS in dBFS.
async function soxStat(file, effects = []) {
  const { code, stderr } = await run("sox", [file, "-n", ...effects, "stat"]);
  if (code !== 0) throw new Error(`sox ${file}: ${stderr.trim()}`);
  const read = (label) => {
    const m = new RegExp(`${label}:\\s*(\\S+)`).exec(stderr);
    const value = m ? Number(m[1]) : NaN;
    if (!Number.isFinite(value)) throw new Error(`sox ${file}: no ${label} (no sound in the file?)\n${stderr}`);
    return value;
  };
  const rms = read("RMS\\s+amplitude");
  return { rms, peak: read("Maximum amplitude"), seconds: read("Length \\(seconds\\)"), rmsDb: toDb(rms) };
}

const toDb = (rms) => (rms > 0 ? 20 * Math.log10(rms) : -Infinity);

async function loudness(file) {
  return soxStat(file);
}

// The RMS level in dBFS of the part of the sound between `lowHz` and `highHz` (either may be
// 0 or Infinity for an open end), through sox's band-pass sinc filter. The transition band is
// a quarter of the lower edge (at most 50 Hz), so low bands stay sharp.
async function bandLevel(file, lowHz, highHz) {
  const edge = lowHz > 0 ? lowHz : highHz;
  const transition = Math.min(50, Math.max(2, edge / 4));
  let band;
  if (lowHz > 0 && Number.isFinite(highHz)) band = `${lowHz}-${highHz}`;
  else if (lowHz > 0) band = `${lowHz}`;
  else band = `-${highHz}`;
  return (await soxStat(file, ["sinc", "-t", String(transition), band])).rmsDb;
}

// Levels of several bands: { name: [lowHz, highHz] } → { name: dBFS }.
async function bandLevels(file, bands) {
  const entries = await Promise.all(Object.entries(bands).map(async ([name, [low, high]]) => [name, await bandLevel(file, low, high)]));
  return Object.fromEntries(entries);
}

// Writes a sine tone (stereo, 44.1 kHz, 16 bits) for tests that need a known sound.
async function makeTone(file, { frequency = 440, seconds = 2, volume = 0.5 } = {}) {
  await check("sox", ["-n", "-r", String(RATE), "-c", String(CHANNELS), "-b", "16", file, "synth", String(seconds), "sine", String(frequency), "vol", String(volume)]);
  return file;
}

module.exports = { startPulse, pulseClientEnv, Audio, loudness, bandLevel, bandLevels, makeTone, toDb };
