"use strict";
// Each station's sound: a short loop synthesised here, encoded to MP3 by ffmpeg, and cut so
// that its frames repeat without a seam.
const crypto = require("node:crypto");
const { spawnSync } = require("node:child_process");
const { splitFrames, SAMPLES_PER_FRAME } = require("./mp3");

const SAMPLE_RATE = 44100;
const LOOP_FRAMES = 400; // 10.45 s
const LOOP_SAMPLES = LOOP_FRAMES * SAMPLES_PER_FRAME;
const RECIPE_VERSION = 1;

const WAVES = {
  sine: (x) => Math.sin(x),
  // Band-limited so that no harmonic lands on another station's root.
  square: (x) => 0.8 * (Math.sin(x) + Math.sin(3 * x) / 3 + Math.sin(5 * x) / 5),
  triangle: (x) => Math.sin(x) - Math.sin(3 * x) / 9 + Math.sin(5 * x) / 25,
};

// One loop of mono samples in [-1, 1]. Every component repeats exactly after the loop: the
// drone has a whole number of cycles per loop and each note starts its phase at its onset.
function synthLoop(sound, samples = LOOP_SAMPLES, sampleRate = SAMPLE_RATE) {
  const out = new Float32Array(samples);
  const loopSeconds = samples / sampleRate;
  const droneHz = Math.round(sound.root * loopSeconds) / loopSeconds;
  const stepSamples = samples / sound.steps.length;
  const wave = WAVES[sound.wave];
  for (let i = 0; i < samples; i++) {
    const t = i / sampleRate;
    const tremolo = sound.tremolo ? 0.6 + 0.4 * Math.sin((2 * Math.PI * sound.tremolo * i) / samples) : 1;
    let v = sound.drone * tremolo * Math.sin(2 * Math.PI * droneHz * t);
    const step = Math.floor(i / stepSamples);
    const note = sound.steps[step];
    if (note !== null) {
      const local = (i - step * stepSamples) / sampleRate;
      const left = stepSamples / sampleRate - local;
      const env = Math.min(1, local / 0.008) * Math.min(1, left / 0.015) * Math.exp(-3 * local);
      v += 0.4 * env * wave(2 * Math.PI * sound.root * 2 ** (note / 12) * local);
    }
    out[i] = v;
  }
  return out;
}

function recipeHash(station) {
  const recipe = { v: RECIPE_VERSION, sound: station.sound, bitrate: station.bitrate, frames: LOOP_FRAMES };
  return crypto.createHash("sha256").update(JSON.stringify(recipe)).digest("hex").slice(0, 10);
}

function loopFileName(station) {
  return `${station.shortcode}-${station.bitrate}k-${recipeHash(station)}.mp3`;
}

// Encodes three loops without the bit reservoir (so frames do not lean on their neighbours)
// and keeps the frames of the middle loop, which the encoder saw in its steady state.
function encodeLoop(station) {
  const loop = synthLoop(station.sound);
  const pcm = Buffer.alloc(loop.length * 2 * 3);
  for (let r = 0; r < 3; r++) {
    for (let i = 0; i < loop.length; i++) {
      pcm.writeInt16LE(Math.round(loop[i] * 32767), (r * loop.length + i) * 2);
    }
  }
  const args = [
    "-hide_banner", "-loglevel", "error", "-f", "s16le", "-ar", String(SAMPLE_RATE), "-ac", "1",
    "-i", "pipe:0", "-ac", "2", "-c:a", "libmp3lame", "-b:a", `${station.bitrate}k`,
    "-reservoir", "0", "-write_xing", "0", "-id3v2_version", "0", "-write_id3v1", "0",
    "-f", "mp3", "pipe:1",
  ];
  const run = spawnSync("ffmpeg", args, { input: pcm, maxBuffer: 64 << 20 });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr}`);
  const frames = splitFrames(run.stdout);
  if (frames.length < 2 * LOOP_FRAMES) throw new Error(`ffmpeg gave ${frames.length} frames`);
  return Buffer.concat(frames.slice(LOOP_FRAMES, 2 * LOOP_FRAMES).map((f) => f.data));
}

module.exports = { SAMPLE_RATE, LOOP_FRAMES, synthLoop, loopFileName, encodeLoop };
