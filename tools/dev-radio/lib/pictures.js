"use strict";
// Small real pictures (PNG) painted from a seed text, so every song, artist and station has
// pictures of its own without any files to ship.
const crypto = require("node:crypto");
const zlib = require("node:zlib");

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// rgb: width * height * 3 bytes, rows top to bottom.
function encodePng(width, height, rgb) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8); // 8-bit RGB, no interlace
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function hsl(h, s, l) {
  const a = s * Math.min(l, 1 - l);
  const f = (n) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

// Motifs: "cover" a record with grooves, "artist" a head and shoulders, "banner" waves,
// "album" a tile grid, "icon" the station mark (a white Z on red).
const MOTIFS = {
  cover: (u, v) => {
    const r = Math.hypot(u - 0.5, v - 0.5);
    if (r < 0.06) return 1;
    return r < 0.42 ? 0.35 + 0.15 * Math.sin(r * 160) : 0;
  },
  artist: (u, v) => {
    const head = Math.hypot(u - 0.5, (v - 0.38) * 1.1) < 0.17;
    const body = Math.hypot((u - 0.5) * 0.8, v - 1.0) < 0.36;
    return head || body ? 0.8 : 0;
  },
  banner: (u, v) => (Math.abs(v - 0.5 - 0.18 * Math.sin(u * 12)) < 0.06 ? 0.9 : 0),
  album: (u, v) => ((Math.floor(u * 4) + Math.floor(v * 4)) % 2 ? 0.5 : 0),
  icon: (u, v) => {
    const inBars = u > 0.25 && u < 0.75 && ((v > 0.25 && v < 0.33) || (v > 0.67 && v < 0.75));
    const diagonal = v > 0.3 && v < 0.7 && Math.abs(u - 0.75 + ((v - 0.33) * 0.5) / 0.34) < 0.05;
    return inBars || diagonal ? 1 : 0;
  },
};

function paint(motif, seed, width, height) {
  const digest = crypto.createHash("md5").update(seed).digest();
  const hue = (digest[0] / 255) * 360;
  const from = motif === "icon" ? [212, 32, 46] : hsl(hue, 0.65, 0.55);
  const to = motif === "icon" ? [150, 18, 30] : hsl((hue + 40 + digest[1]) % 360, 0.6, 0.3);
  const ink = motif === "icon" ? [255, 255, 255] : hsl((hue + 180) % 360, 0.5, 0.85);
  const shape = MOTIFS[motif];
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const u = x / width;
      const v = y / height;
      const g = (u + v) / 2;
      const m = shape(u, v);
      for (let c = 0; c < 3; c++) {
        const ground = from[c] * (1 - g) + to[c] * g;
        rgb[(y * width + x) * 3 + c] = Math.round(ground * (1 - m) + ink[c] * m);
      }
    }
  }
  return encodePng(width, height, rgb);
}

const SIZES = { cover: [300, 300], artist: [300, 300], banner: [600, 200], album: [240, 240], icon: [180, 180] };

// Painted pictures are kept, up to a bound, since the same few are asked for again and again.
const cache = new Map();
function picture(motif, seed) {
  const key = `${motif}/${seed}`;
  let png = cache.get(key);
  if (!png) {
    png = paint(motif, seed, ...SIZES[motif]);
    if (cache.size >= 500) cache.delete(cache.keys().next().value);
    cache.set(key, png);
  }
  return png;
}

module.exports = { encodePng, picture, MOTIFS: Object.keys(MOTIFS), SIZES };
