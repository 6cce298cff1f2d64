"use strict";
// MPEG-1 Layer III frame reader: enough to cut encoded audio into frames and loop them.

const BITRATES = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
const SAMPLE_RATES = [44100, 48000, 32000];
const SAMPLES_PER_FRAME = 1152;

// The header at `offset`, or null when no MPEG-1 Layer III frame starts there.
function frameHeader(buf, offset) {
  if (offset + 4 > buf.length) return null;
  const b1 = buf[offset + 1];
  const b2 = buf[offset + 2];
  if (buf[offset] !== 0xff || (b1 & 0xfe) !== 0xfa) return null; // sync, MPEG-1, Layer III
  const bitrate = BITRATES[b2 >> 4];
  const sampleRate = SAMPLE_RATES[(b2 >> 2) & 3];
  if (!bitrate || !sampleRate) return null;
  const padding = (b2 >> 1) & 1;
  const length = Math.floor((144000 * bitrate) / sampleRate) + padding;
  return { bitrate, sampleRate, length, channels: (buf[offset + 3] >> 6) === 3 ? 1 : 2 };
}

// Splits a buffer of back-to-back frames; anything that is not a frame ends the list.
function splitFrames(buf) {
  const frames = [];
  let offset = 0;
  for (let h = frameHeader(buf, 0); h && offset + h.length <= buf.length; h = frameHeader(buf, offset)) {
    frames.push({ ...h, data: buf.subarray(offset, offset + h.length) });
    offset += h.length;
  }
  return frames;
}

module.exports = { frameHeader, splitFrames, SAMPLES_PER_FRAME };
