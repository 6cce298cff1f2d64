"use strict";
// Readers for the headers of the media files, enough to check their form without any tool.

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function png(buf) {
  if (!buf.subarray(0, 8).equals(PNG_SIGNATURE) || buf.toString("latin1", 12, 16) !== "IHDR") {
    throw new Error("not a PNG");
  }
  return {
    width: buf.readUInt32BE(16),
    height: buf.readUInt32BE(20),
    bitDepth: buf[24],
    colorType: buf[25],
  };
}

function webp(buf) {
  if (buf.toString("latin1", 0, 4) !== "RIFF" || buf.toString("latin1", 8, 12) !== "WEBP") {
    throw new Error("not a WebP");
  }
  if (buf.readUInt32LE(4) + 8 !== buf.length) throw new Error("RIFF size differs from the file");
  const chunk = buf.toString("latin1", 12, 16);
  if (chunk === "VP8L") {
    if (buf[20] !== 0x2f) throw new Error("bad VP8L signature");
    const bits = buf.readUInt32LE(21);
    // The header's alpha_is_used bit: the encoder sets it only for a picture with transparency.
    return { kind: chunk, width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1, alpha: Boolean((bits >>> 28) & 1) };
  }
  if (chunk === "VP8 ") {
    if (buf.readUIntBE(23, 3) !== 0x9d012a) throw new Error("bad VP8 start code");
    return { kind: chunk, width: buf.readUInt16LE(26) & 0x3fff, height: buf.readUInt16LE(28) & 0x3fff };
  }
  if (chunk === "VP8X") {
    return { kind: chunk, width: buf.readUIntLE(24, 3) + 1, height: buf.readUIntLE(27, 3) + 1 };
  }
  throw new Error(`unknown WebP chunk ${chunk}`);
}

function jpeg(buf) {
  if (buf[0] !== 0xff || buf[1] !== 0xd8) throw new Error("not a JPEG");
  let at = 2;
  while (at + 4 <= buf.length) {
    if (buf[at] !== 0xff) throw new Error(`no marker at ${at}`);
    const marker = buf[at + 1];
    const length = buf.readUInt16BE(at + 2);
    // Start of frame: baseline, extended or progressive.
    if (marker >= 0xc0 && marker <= 0xc2) {
      return { height: buf.readUInt16BE(at + 5), width: buf.readUInt16BE(at + 7) };
    }
    at += 2 + length;
  }
  throw new Error("JPEG without a frame header");
}

// Top-level boxes of an ISO media file, in file order.
function mp4Boxes(buf) {
  const boxes = [];
  let at = 0;
  while (at + 8 <= buf.length) {
    let size = buf.readUInt32BE(at);
    const type = buf.toString("latin1", at + 4, at + 8);
    if (size === 1) size = Number(buf.readBigUInt64BE(at + 8));
    if (size === 0) size = buf.length - at;
    if (size < 8 || at + size > buf.length) throw new Error(`box ${type} overruns the file`);
    boxes.push({ type, offset: at, size });
    at += size;
  }
  if (at !== buf.length) throw new Error("trailing bytes after the last box");
  return boxes;
}

const MP3_BITRATES = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
const MP3_RATES = [44100, 48000, 32000];
const MP3_MODES = ["stereo", "joint stereo", "dual channel", "mono"];

function mp3Header(buf, at) {
  const h = buf.readUInt32BE(at);
  if (h >>> 21 !== 0x7ff) throw new Error(`no frame sync at ${at}`);
  const version = (h >>> 19) & 3;
  const layer = (h >>> 17) & 3;
  const bitrate = MP3_BITRATES[(h >>> 12) & 15];
  const sampleRate = MP3_RATES[(h >>> 10) & 3];
  if (version !== 3 || layer !== 1 || !bitrate || !sampleRate) {
    throw new Error(`frame at ${at} is not MPEG-1 Layer III`);
  }
  const padding = (h >>> 9) & 1;
  return {
    version: "MPEG-1",
    layer: 3,
    bitrate,
    sampleRate,
    mode: MP3_MODES[(h >>> 6) & 3],
    length: Math.floor((144 * bitrate * 1000) / sampleRate) + padding,
  };
}

// Every frame of an MP3 file, after an ID3v2 tag if one leads and before an ID3v1 tag.
function mp3Frames(buf) {
  let at = 0;
  if (buf.toString("latin1", 0, 3) === "ID3") {
    const size = ((buf[6] & 0x7f) << 21) | ((buf[7] & 0x7f) << 14) | ((buf[8] & 0x7f) << 7) | (buf[9] & 0x7f);
    at = 10 + size;
  }
  let end = buf.length;
  if (end >= 128 && buf.toString("latin1", end - 128, end - 125) === "TAG") end -= 128;
  const frames = [];
  while (at < end) {
    const frame = mp3Header(buf, at);
    if (at + frame.length > end) throw new Error(`frame at ${at} overruns the file`);
    frames.push(frame);
    at += frame.length;
  }
  return frames;
}

// The table directory of a TrueType/OpenType file.
function sfntTables(buf) {
  const count = buf.readUInt16BE(4);
  const tables = {};
  for (let i = 0; i < count; i++) {
    const at = 12 + 16 * i;
    tables[buf.toString("latin1", at, at + 4)] = {
      offset: buf.readUInt32BE(at + 8),
      length: buf.readUInt32BE(at + 12),
    };
  }
  return { version: buf.readUInt32BE(0), tables };
}

// The Windows Unicode names of a font, by name id.
function fontNames(buf, table) {
  const base = table.offset;
  const count = buf.readUInt16BE(base + 2);
  const strings = base + buf.readUInt16BE(base + 4);
  const names = {};
  for (let i = 0; i < count; i++) {
    const at = base + 6 + 12 * i;
    const [platform, encoding, , nameId, length, offset] = [0, 2, 4, 6, 8, 10].map((o) => buf.readUInt16BE(at + o));
    if (platform !== 3 || encoding !== 1) continue;
    const raw = Buffer.from(buf.subarray(strings + offset, strings + offset + length));
    names[nameId] = raw.swap16().toString("utf16le");
  }
  return names;
}

// Code point to glyph index from the format 4 subtable (Windows, Unicode BMP) of cmap.
function fontGlyphFor(buf, table) {
  const base = table.offset;
  const count = buf.readUInt16BE(base + 2);
  let sub = -1;
  for (let i = 0; i < count; i++) {
    const at = base + 4 + 8 * i;
    if (buf.readUInt16BE(at) === 3 && buf.readUInt16BE(at + 2) === 1) sub = base + buf.readUInt32BE(at + 4);
  }
  if (sub < 0 || buf.readUInt16BE(sub) !== 4) throw new Error("no format 4 cmap subtable");
  const segments = buf.readUInt16BE(sub + 6) / 2;
  const ends = sub + 14;
  const starts = ends + 2 * segments + 2;
  const deltas = starts + 2 * segments;
  const ranges = deltas + 2 * segments;
  return (cp) => {
    for (let s = 0; s < segments; s++) {
      if (cp > buf.readUInt16BE(ends + 2 * s)) continue;
      const start = buf.readUInt16BE(starts + 2 * s);
      if (cp < start) return 0;
      const delta = buf.readInt16BE(deltas + 2 * s);
      const range = buf.readUInt16BE(ranges + 2 * s);
      if (range === 0) return (cp + delta) & 0xffff;
      const glyph = buf.readUInt16BE(ranges + 2 * s + range + 2 * (cp - start));
      return glyph === 0 ? 0 : (glyph + delta) & 0xffff;
    }
    return 0;
  };
}

// ICO directory entries with their image bytes.
function icoImages(buf) {
  if (buf.readUInt16BE(0) !== 0 || buf.readUInt16LE(2) !== 1) throw new Error("not an ICO");
  const count = buf.readUInt16LE(4);
  const images = [];
  for (let i = 0; i < count; i++) {
    const at = 6 + 16 * i;
    const size = buf.readUInt32LE(at + 8);
    const offset = buf.readUInt32LE(at + 12);
    images.push({
      width: buf[at] || 256,
      height: buf[at + 1] || 256,
      bitCount: buf.readUInt16LE(at + 6),
      data: buf.subarray(offset, offset + size),
    });
  }
  return images;
}

// ICNS elements: four-letter type and data.
function icnsElements(buf) {
  if (buf.toString("latin1", 0, 4) !== "icns" || buf.readUInt32BE(4) !== buf.length) {
    throw new Error("not an ICNS file of its stated length");
  }
  const elements = [];
  for (let at = 8; at < buf.length;) {
    const length = buf.readUInt32BE(at + 4);
    if (length < 8 || at + length > buf.length) throw new Error("ICNS element overruns the file");
    elements.push({ type: buf.toString("latin1", at, at + 4), data: buf.subarray(at + 8, at + length) });
    at += length;
  }
  return elements;
}

module.exports = {
  fontGlyphFor, fontNames, icnsElements, icoImages, jpeg, mp3Frames, mp4Boxes, png, sfntTables, webp,
};
