"use strict";
// Checks every generated media file of www/ and icons/ against the form the page and the
// native side rely on: sizes, codecs, durations, font kind and names, the clip table.

const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const vm = require("node:vm");

const formats = require("./formats");
const clipTableTool = require("../../tools/make-media/clip-table");

const ROOT = path.resolve(__dirname, "..", "..");
const WWW = path.join(ROOT, "www");
const ICONS = path.join(ROOT, "icons");
const read = (...parts) => fs.readFileSync(path.join(...parts));

const FFPROBE = spawnSync("ffprobe", ["-version"]).status === 0;
const NO_FFPROBE = FFPROBE ? false : "ffprobe is not installed (scripts/setup installs it): stream checks skipped";

function ffprobe(file) {
  const result = spawnSync("ffprobe", ["-v", "error", "-show_entries",
    "stream=codec_type,codec_name,width,height:format=duration", "-of", "json", file], { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

// The clip table as the page sees it: amclips.js run as a classic script in a fresh context.
function loadClipTable() {
  const logged = [];
  const record = (...args) => logged.push(args);
  const context = vm.createContext({ console: { log: record, warn: record, error: record, info: record } });
  vm.runInContext(fs.readFileSync(clipTableTool.OUTPUT, "utf8"), context, { filename: "amclips.js" });
  return { table: vm.runInContext("AM_CLIPS", context), logged };
}

const FONT_FACES = ["Light", "Book", "Medium", "Demi", "Bold", "ExtraBold", "Heavy"];

test("the seven faces are TrueType outlines of Futura PT, weights 300 to 900", () => {
  FONT_FACES.forEach((style, i) => {
    const buf = read(WWW, "assets", "fonts", `FuturaCyrillic${style}.ttf`);
    const { version, tables } = formats.sfntTables(buf);
    assert.equal(version, 0x00010000, `${style}: TrueType signature`);
    assert.ok(tables.glyf && tables.loca, `${style}: glyf and loca present`);
    assert.ok(!tables["CFF "] && !tables.CFF2, `${style}: no CFF outlines`);
    const names = formats.fontNames(buf, tables.name);
    assert.equal(names[16] ?? names[1], "Futura PT", `${style}: family`);
    assert.equal(buf.readUInt16BE(tables["OS/2"].offset + 4), 300 + 100 * i, `${style}: weight class`);
  });
});

test("every face has glyphs for German and Cyrillic text", () => {
  const text = "ZENTROVA Radio ÄÖÜäöüß „Hörer“ – Привет, ЖЗЛФЭЮЯ жзлфэюя ёЁ № 0123456789";
  for (const style of FONT_FACES) {
    const buf = read(WWW, "assets", "fonts", `FuturaCyrillic${style}.ttf`);
    const glyphFor = formats.fontGlyphFor(buf, formats.sfntTables(buf).tables.cmap);
    const missing = [...text].filter((ch) => glyphFor(ch.codePointAt(0)) === 0);
    assert.deepEqual(missing, [], `${style}: characters without a glyph`);
  }
});

const PICTURES = [
  ["assets/icon.webp", 1119, 1025],
  // The dial's box of the icon, in grey.
  ["assets/art.webp", 761, 761],
  ["assets/logo.webp", 6823, 890],
  ["assets/zentrova_logo@4x.webp", 4150, 794],
  ["assets/zentrovaradio_icon@4x.webp", 1119, 1025],
  ["assets/zentrovaradio_final@4x.webp", 6823, 890],
  // A box of 156 px and the shadow around it; the stylesheet cuts them where the box's straight
  // edges begin: 114, 128, 142 and 128 px in, and 132, 122, 112 and 122 px in.
  ["assets/shadows/cover.webp", 51 + 156 + 51, 37 + 156 + 65],
  ["assets/shadows/tuner.webp", 45 + 156 + 45, 55 + 156 + 35],
];

test("the WebP pictures have their sizes", () => {
  for (const [file, width, height] of PICTURES) {
    const info = formats.webp(read(WWW, file));
    assert.deepEqual([info.width, info.height], [width, height], file);
  }
});

test("the shadows drawn beforehand are pictures with transparency", () => {
  for (const name of ["cover", "tuner"]) {
    const info = formats.webp(read(WWW, "assets", "shadows", `${name}.webp`));
    assert.deepEqual([info.kind, info.alpha], ["VP8L", true], name);
  }
});

test("the default cover is transparent around its mark, so that as the background art it has no edge", () => {
  const info = formats.webp(read(WWW, "assets", "icon.webp"));
  assert.deepEqual([info.kind, info.alpha], ["VP8L", true]);
});

test("the Moxlo word mark is an SVG of 97.02 x 22.59 units behind an XML declaration", () => {
  const text = read(WWW, "assets", "moxlo_logo.svg").toString("utf8");
  assert.match(text, /^<\?xml [^>]*\?>/);
  const root = text.match(/<svg\b[^>]*>/)[0];
  for (const [attr, value] of [["viewBox", "0 0 97.02 22.59"], ["width", "97.02"], ["height", "22.59"]]) {
    assert.match(root, new RegExp(`\\s${attr}="${value}"`), attr);
  }
  assert.match(text, /<path\b[^>]*\sd="M/, "the letters are drawn as paths");
});

const MANIFEST_SIZES = [48, 72, 96, 128, 192, 256, 512];

test("the manifest lists the seven icons, each a square PNG of its size under a .webp name", () => {
  const manifest = JSON.parse(read(WWW, "manifest.json"));
  assert.deepEqual(manifest.icons.map((icon) => icon.src), MANIFEST_SIZES.map((n) => `assets/icons/icon-${n}.webp`));
  for (const icon of manifest.icons) {
    const n = Number(icon.src.match(/icon-(\d+)\.webp$/)[1]);
    assert.equal(icon.type, "image/png");
    assert.equal(icon.sizes, `${n}x${n}`);
    const info = formats.png(read(WWW, icon.src));
    assert.deepEqual([info.width, info.height], [n, n], icon.src);
  }
});

test("the application icons have their sizes; the tray picture is 32 x 32 8-bit RGBA", () => {
  for (const [file, n] of [["32x32.png", 32], ["128x128.png", 128], ["128x128@2x.png", 256], ["tray.png", 32]]) {
    const info = formats.png(read(ICONS, file));
    assert.deepEqual([info.width, info.height], [n, n], file);
  }
  const tray = formats.png(read(ICONS, "tray.png"));
  assert.deepEqual([tray.bitDepth, tray.colorType], [8, 6], "8-bit RGBA");
});

test("icon.ico holds six 32-bit PNG images from 16 to 256 pixels", () => {
  const images = formats.icoImages(read(ICONS, "icon.ico"));
  assert.deepEqual(images.map((i) => i.width), [16, 24, 32, 48, 64, 256]);
  for (const image of images) {
    const info = formats.png(image.data);
    assert.deepEqual([info.width, info.height, image.height, image.bitCount], [image.width, image.width, image.width, 32]);
  }
});

test("icon.icns holds PNG images of the sizes its element types stand for", () => {
  const sizes = { icp4: 16, icp5: 32, icp6: 64, ic07: 128, ic08: 256, ic09: 512, ic10: 1024, ic11: 32, ic12: 64, ic13: 256, ic14: 512 };
  const elements = formats.icnsElements(read(ICONS, "icon.icns"));
  assert.ok(elements.some((e) => e.type === "ic10"), "a 1024 pixel image");
  for (const { type, data } of elements) {
    assert.ok(type in sizes, `known element type ${type}`);
    const info = formats.png(data);
    assert.deepEqual([info.width, info.height], [sizes[type], sizes[type]], type);
  }
});

test("the second names hold the same bytes as their originals", () => {
  for (const [copy, original] of [
    ["assets/zentrovaradio_icon@4x.webp", "assets/icon.webp"],
    ["assets/zentrovaradio_final@4x.webp", "assets/logo.webp"],
    ["sounds/ZENTROVA Jingle1.mp3", "sounds/zentrova/jingle1.mp3"],
  ]) {
    assert.ok(read(WWW, copy).equals(read(WWW, original)), `${copy} = ${original}`);
  }
});

test("amclips.js is the clip-table tool's output for the committed clip list", () => {
  const expected = clipTableTool.renderScript(clipTableTool.clipTable(clipTableTool.readClipList()));
  const actual = fs.readFileSync(clipTableTool.OUTPUT, "utf8");
  assert.match(actual, /^\/\/ Generated .*do not edit/);
  assert.equal(actual, expected);
});

test("AM_CLIPS defines 7, 6, 9 and 3 clips whose files are on disk, and logs nothing", () => {
  const { table, logged } = loadClipTable();
  assert.deepEqual(logged, []);
  assert.deepEqual(Object.entries(table).map(([dir, clips]) => [dir, clips.length]), [["a1", 7], ["a2", 6], ["a3", 9], ["a4", 3]]);
  const codes = new Set();
  for (const [dir, clips] of Object.entries(table)) {
    for (const pair of clips) {
      assert.equal(pair.length, 2);
      const [code, line] = pair;
      assert.match(code, /^[0-9a-f]{8}$/);
      assert.ok(!codes.has(code), `code ${code} used once`);
      codes.add(code);
      assert.match(line, /^\u201e[^\u201e\u201c]+\u201c$/, "the quote between „ and “");
      const length = [...line].length;
      assert.ok(length >= 7 && length <= 37, `${line}: ${length} characters`);
    }
    const expected = [...clips.flatMap(([code]) => [`${code}.jpg`, `${code}.mp4`]), "poster.jpg"].sort();
    assert.deepEqual(fs.readdirSync(path.join(WWW, "am", dir)).sort(), expected, `files of am/${dir}`);
  }
});

test("the clip-table tool refuses lines out of form and repeated codes", () => {
  const episode = (quotes) => ({ seed: 1, episodes: [{ dir: "a1", clips: quotes.map((quote) => ({ quote })) }] });
  const cases = [
    [["Ciao"], /line of 6 characters/],
    [["x".repeat(36)], /line of 38 characters/],
    [["Guten Abend", "Guten Abend"], /given twice/],
  ];
  for (const [quotes, error] of cases) {
    assert.throws(() => clipTableTool.clipTable(episode(quotes)), error, quotes.join(" / "));
  }
  // The shortest and the longest lines allowed.
  const ok = clipTableTool.clipTable(episode(["Hallo", "x".repeat(35)]));
  assert.deepEqual(ok.a1.map(([, line]) => [...line].length), [7, 37]);
});

function clipFiles() {
  const { table } = loadClipTable();
  return Object.entries(table).flatMap(([dir, clips]) => clips.map(([code]) => path.join(WWW, "am", dir, code)));
}

test("stills are 200 x 200 and posters 360 x 270 JPEG pictures", () => {
  for (const base of clipFiles()) {
    assert.deepEqual(formats.jpeg(fs.readFileSync(`${base}.jpg`)), { width: 200, height: 200 }, base);
  }
  for (const dir of ["a1", "a2", "a3", "a4"]) {
    assert.deepEqual(formats.jpeg(read(WWW, "am", dir, "poster.jpg")), { width: 360, height: 270 }, dir);
  }
});

test("every clip has its index (moov) before the media data", () => {
  for (const base of clipFiles()) {
    const types = formats.mp4Boxes(fs.readFileSync(`${base}.mp4`)).map((box) => box.type);
    assert.equal(types[0], "ftyp", base);
    assert.ok(types.includes("mdat") && types.indexOf("moov") >= 0 && types.indexOf("moov") < types.indexOf("mdat"), `${base}: ${types}`);
  }
});

test("every clip is H.264 720 x 540 with AAC sound, 1.7 to 28.8 s long", { skip: NO_FFPROBE }, () => {
  for (const base of clipFiles()) {
    const { streams, format } = ffprobe(`${base}.mp4`);
    const video = streams.filter((s) => s.codec_type === "video");
    const audio = streams.filter((s) => s.codec_type === "audio");
    assert.deepEqual(video.map((s) => [s.codec_name, s.width, s.height]), [["h264", 720, 540]], base);
    assert.deepEqual(audio.map((s) => s.codec_name), ["aac"], base);
    const seconds = Number(format.duration);
    assert.ok(seconds >= 1.7 && seconds <= 28.8, `${base}: ${seconds} s`);
  }
});

test("the jingle is MPEG-1 Layer III, 192 kbit/s CBR, 48 kHz, joint stereo, about 11 s", () => {
  const frames = formats.mp3Frames(read(WWW, "sounds", "zentrova", "jingle1.mp3"));
  const kinds = new Set(frames.map((f) => `${f.version} L${f.layer} ${f.bitrate} ${f.sampleRate} ${f.mode}`));
  assert.deepEqual([...kinds], ["MPEG-1 L3 192 48000 joint stereo"]);
  const seconds = (frames.length * 1152) / 48000;
  assert.ok(seconds >= 10.5 && seconds <= 11.8, `${seconds} s`);
});

test("the clips stay under 6 MB and the media of www/ under 12 MB", () => {
  const clipBytes = clipFiles().reduce((sum, base) => sum + fs.statSync(`${base}.mp4`).size, 0);
  assert.ok(clipBytes < 6e6, `${clipBytes} bytes of clips`);
  const media = /\.(ttf|webp|svg|jpg|mp4|mp3|json)$/;
  const walk = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)]);
  const total = walk(WWW).filter((f) => media.test(f)).reduce((sum, f) => sum + fs.statSync(f).size, 0);
  assert.ok(total < 12e6, `${total} bytes of media`);
});
