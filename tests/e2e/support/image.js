"use strict";
// Screenshots as RGB pixels: read from xwd's dump, written and read as PNG, with the colour
// measures that tests ask for.
const fs = require("node:fs");
const zlib = require("node:zlib");
const { encodePng } = require("../../../tools/dev-radio/lib/pictures");

class Image {
  constructor(width, height, data = Buffer.alloc(width * height * 3)) {
    this.width = width;
    this.height = height;
    this.data = data; // RGB, row by row
  }

  pixel(x, y) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) {
      throw new RangeError(`pixel ${x},${y} is outside ${this.width}x${this.height}`);
    }
    const i = (y * this.width + x) * 3;
    return colour(this.data[i], this.data[i + 1], this.data[i + 2]);
  }

  // The part inside the image of a region { x, y, width, height }.
  crop({ x = 0, y = 0, width = this.width, height = this.height } = {}) {
    const x0 = Math.max(0, x);
    const y0 = Math.max(0, y);
    const x1 = Math.min(this.width, x + width);
    const y1 = Math.min(this.height, y + height);
    if (x1 <= x0 || y1 <= y0) throw new RangeError(`region ${JSON.stringify({ x, y, width, height })} is outside the image`);
    const out = new Image(x1 - x0, y1 - y0);
    for (let row = y0; row < y1; row++) {
      this.data.copy(out.data, (row - y0) * out.width * 3, (row * this.width + x0) * 3, (row * this.width + x1) * 3);
    }
    return out;
  }

  // The most frequent colour of a region, with its share of the pixels (0 to 1). With
  // `bits` below 8, colours are grouped by their top bits and the group's mean is given.
  dominantColour(region, { bits = 8 } = {}) {
    const image = region ? this.crop(region) : this;
    const shift = 8 - bits;
    const groups = new Map();
    for (let i = 0; i < image.data.length; i += 3) {
      const [r, g, b] = [image.data[i], image.data[i + 1], image.data[i + 2]];
      const key = ((r >> shift) << 16) | ((g >> shift) << 8) | (b >> shift);
      const group = groups.get(key);
      if (group) {
        group.n++;
        group.r += r;
        group.g += g;
        group.b += b;
      } else {
        groups.set(key, { n: 1, r, g, b });
      }
    }
    let best = null;
    for (const group of groups.values()) if (!best || group.n > best.n) best = group;
    const mean = colour(Math.round(best.r / best.n), Math.round(best.g / best.n), Math.round(best.b / best.n));
    return { ...mean, share: best.n / (image.width * image.height) };
  }

  meanColour(region) {
    const image = region ? this.crop(region) : this;
    const sum = [0, 0, 0];
    for (let i = 0; i < image.data.length; i++) sum[i % 3] += image.data[i];
    const n = image.width * image.height;
    return colour(...sum.map((s) => Math.round(s / n)));
  }

  writePng(file) {
    fs.writeFileSync(file, encodePng(this.width, this.height, this.data));
  }

  static readPng(file) {
    return decodePng(fs.readFileSync(file));
  }
}

function colour(r, g, b) {
  const hex = `#${[r, g, b].map((v) => v.toString(16).padStart(2, "0")).join("")}`;
  return { r, g, b, hex };
}

// Euclidean distance of two colours in RGB (0 to 441).
function colourDistance(a, b) {
  const c = typeof a === "string" ? parseHex(a) : a;
  const d = typeof b === "string" ? parseHex(b) : b;
  return Math.hypot(c.r - d.r, c.g - d.g, c.b - d.b);
}

function parseHex(hex) {
  const m = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  if (!m) throw new Error(`not a colour: ${hex}`);
  return colour(...m.slice(1).map((h) => Number.parseInt(h, 16)));
}

// xwd's dump: a big-endian header of 25 numbers, the window name, the colour map, then the
// pixels in the byte order the header gives. TrueColor visuals of 24 or 32 bits per pixel.
function parseXwd(buffer) {
  const field = (i) => buffer.readUInt32BE(i * 4);
  const [headerSize, version, format] = [field(0), field(1), field(2)];
  if (version !== 7 || format !== 2) throw new Error(`unsupported xwd dump (version ${version}, format ${format})`);
  const width = field(4);
  const height = field(5);
  const byteOrder = field(7); // 0 = LSB first
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const masks = [field(13 + 1), field(13 + 2), field(13 + 3)]; // red, green, blue
  const colours = field(19);
  if (bitsPerPixel !== 32 && bitsPerPixel !== 24) throw new Error(`unsupported xwd depth: ${bitsPerPixel} bits per pixel`);
  const start = headerSize + colours * 12;
  const step = bitsPerPixel / 8;
  const shifts = masks.map((m) => Math.log2(m & -m));
  const image = new Image(width, height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * step;
      let value = 0;
      for (let k = 0; k < step; k++) {
        const byte = buffer[at + (byteOrder === 0 ? k : step - 1 - k)];
        value += byte * 2 ** (8 * k);
      }
      const out = (y * width + x) * 3;
      for (let c = 0; c < 3; c++) image.data[out + c] = Math.floor((value & masks[c]) / 2 ** shifts[c]) & 0xff;
    }
  }
  return image;
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// 8-bit grey, grey with alpha, RGB, RGBA and palette PNGs without interlace; alpha is dropped.
function decodePng(bytes) {
  if (!bytes.subarray(0, 8).equals(PNG_SIGNATURE)) throw new Error("not a PNG file");
  let pos = 8;
  let header;
  let palette;
  const idat = [];
  while (pos < bytes.length) {
    const length = bytes.readUInt32BE(pos);
    const type = bytes.toString("latin1", pos + 4, pos + 8);
    const data = bytes.subarray(pos + 8, pos + 8 + length);
    if (type === "IHDR") header = { width: data.readUInt32BE(0), height: data.readUInt32BE(4), depth: data[8], kind: data[9], interlace: data[12] };
    else if (type === "PLTE") palette = data;
    else if (type === "IDAT") idat.push(data);
    pos += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[header.kind];
  if (header.depth !== 8 || header.interlace !== 0 || !channels) {
    throw new Error(`unsupported PNG (depth ${header.depth}, colour type ${header.kind}, interlace ${header.interlace})`);
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = header.width * channels;
  const rows = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    unfilter(filter, line, rows, y * stride, stride, channels);
  }
  const image = new Image(header.width, header.height);
  for (let i = 0; i < header.width * header.height; i++) {
    const px = rows.subarray(i * channels, (i + 1) * channels);
    let rgb;
    if (header.kind === 3) rgb = palette.subarray(px[0] * 3, px[0] * 3 + 3);
    else if (channels < 3) rgb = [px[0], px[0], px[0]];
    else rgb = px;
    image.data.set([rgb[0], rgb[1], rgb[2]], i * 3);
  }
  return image;
}

function unfilter(filter, line, out, at, stride, bpp) {
  for (let i = 0; i < stride; i++) {
    const left = i >= bpp ? out[at + i - bpp] : 0;
    const up = at >= stride ? out[at - stride + i] : 0;
    const upLeft = at >= stride && i >= bpp ? out[at - stride + i - bpp] : 0;
    let predictor = 0;
    if (filter === 1) predictor = left;
    else if (filter === 2) predictor = up;
    else if (filter === 3) predictor = (left + up) >> 1;
    else if (filter === 4) predictor = paeth(left, up, upLeft);
    else if (filter !== 0) throw new Error(`bad PNG filter ${filter}`);
    out[at + i] = (line[i] + predictor) & 0xff;
  }
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

module.exports = { Image, parseXwd, colourDistance, parseHex };
