"use strict";
// The stylesheet: it parses, holds the fonts, custom properties, animations and transitions of
// the look, and the state hooks that the scripts set change what they should (computed styles
// of the real markup with the real stylesheet).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { JSDOM } = require("jsdom");
const { WWW } = require("./harness");

const CSS = fs.readFileSync(path.join(WWW, "styles.css"), "utf8");

// A small parser: top-level blocks as { prelude, body } and, inside them, nested blocks.
// Comments and strings are skipped; a brace out of place throws.
function blocks(text) {
  const result = [];
  let depth = 0;
  let start = 0;
  let open = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (c === "/" && text[i + 1] === "*") {
      const end = text.indexOf("*/", i + 2);
      if (end < 0) throw new Error("unclosed comment at " + i);
      i = end + 1;
    } else if (c === '"' || c === "'") {
      const end = text.indexOf(c, i + 1);
      if (end < 0) throw new Error("unclosed string at " + i);
      i = end;
    } else if (c === "{") {
      if (depth === 0) open = i;
      depth += 1;
    } else if (c === "}") {
      depth -= 1;
      if (depth < 0) throw new Error("stray } at " + i);
      if (depth === 0) {
        const prelude = text.slice(start, open).replace(/\/\*[\s\S]*?\*\//g, "").trim();
        result.push({ prelude, body: text.slice(open + 1, i) });
        start = i + 1;
      }
    }
  }
  if (depth !== 0) throw new Error("unclosed block");
  if (text.slice(start).replace(/\/\*[\s\S]*?\*\//g, "").trim()) throw new Error("text after the last block");
  return result;
}

// The declarations of a block body, as a map from property to value.
function declarations(body) {
  const map = new Map();
  for (const part of body.replace(/\/\*[\s\S]*?\*\//g, "").split(";")) {
    if (!part.trim()) continue;
    const match = /^\s*(--[\w-]+|-?[a-z][a-z-]*)\s*:\s*([\s\S]+?)\s*$/.exec(part);
    if (!match) throw new Error("not a declaration: " + part.trim());
    map.set(match[1], match[2].replace(/\s+/g, " "));
  }
  return map;
}

const TOP = blocks(CSS);
const RULES = TOP.filter((block) => !block.prelude.startsWith("@"));
const selectorsOf = (prelude) => prelude.split(",").map((s) => s.trim().replace(/\s+/g, " "));

// The declarations of the rule whose selector list holds `selector`.
function rule(selector) {
  const found = RULES.filter((block) => selectorsOf(block.prelude).includes(selector));
  assert.ok(found.length > 0, "no rule for " + selector);
  return new Map(found.flatMap((block) => [...declarations(block.body)]));
}

test("the stylesheet parses: every block is a rule the browser's parser keeps, every declaration well formed", () => {
  const { document } = new JSDOM(`<style>${CSS}</style>`).window;
  const sheet = document.styleSheets[0];
  assert.equal(sheet.cssRules.length, TOP.length, "the CSS object model keeps every top-level block");
  for (const block of TOP) {
    if (["@media", "@keyframes", "@supports"].some((at) => block.prelude.startsWith(at))) {
      for (const inner of blocks(block.body)) declarations(inner.body);
    } else {
      declarations(block.body);
    }
  }
  const styleRules = [...sheet.cssRules].filter((r) => r.constructor.name === "CSSStyleRule");
  for (const styleRule of styleRules) assert.ok(styleRule.style.length > 0, "empty rule " + styleRule.selectorText);
});

test("the seven faces of Futura PT and the body's font list", () => {
  const faces = TOP.filter((block) => block.prelude === "@font-face").map((block) => declarations(block.body));
  const weights = {
    300: "Light", 400: "Book", 500: "Medium", 600: "Demi", 700: "Bold", 800: "ExtraBold", 900: "Heavy",
  };
  assert.deepEqual(faces.map((face) => [face.get("font-family"), face.get("font-style"), face.get("font-weight"),
    face.get("src")]), Object.entries(weights).map(([weight, name]) =>
    ['"Futura PT"', "normal", weight, `url("assets/fonts/FuturaCyrillic${name}.ttf") format("truetype")`]));
  assert.equal(rule("body").get("font-family"), '"Futura PT", Futura, sans-serif');
  for (const selector of [".info-btn", ".band-info-btn"]) {
    const declared = rule(selector);
    assert.deepEqual([declared.get("font-family"), declared.get("font-style"), declared.get("font-weight")],
      ["Georgia, serif", "italic", "700"], selector);
  }
});

test("the custom properties on the root", () => {
  const root = rule(":root");
  const expected = {
    "--bg-dark": "#d4202e",
    "--text-main": "#ffffff",
    "--text-muted": "rgba(255, 255, 255, 0.85)",
    "--accent-color": "#ffffff",
    "--safe-area-top": "var(--shell-safe-area-top, env(safe-area-inset-top, 0px))",
    "--safe-area-bottom": "var(--shell-safe-area-bottom, env(safe-area-inset-bottom, 20px))",
    "--scroll-dist": "0px",
  };
  for (const [name, value] of Object.entries(expected)) assert.equal(root.get(name), value, name);
  const readers = [[".app-header", "padding", "--safe-area-top"], [".tuner", "padding", "--safe-area-bottom"],
    [".history-sheet", "padding-bottom", "--safe-area-bottom"], ["body", "background", "--bg-dark"],
    [".splash-text", "color", "--text-muted"], [".splash-loader", "border-top-color", "--accent-color"]];
  for (const [selector, property, variable] of readers) {
    assert.ok(rule(selector).get(property).includes(`var(${variable}`), `${selector} reads ${variable}`);
  }
  const primaryReaders = RULES.flatMap((block) => [...declarations(block.body).values()])
    .filter((value) => value.includes("var(--primary"));
  assert.ok(primaryReaders.length > 0);
  assert.ok(primaryReaders.every((value) => value.includes("var(--primary, #d4202e)")), "--primary falls back to red");
});

// name, the rule that runs it, its timing.
const ANIMATIONS = [
  ["bg-wander", ".bg-art", "20s ease-in-out infinite alternate"],
  ["bg-wander-moxlo-v209", 'body[data-station="zentrova_moxlo"] .bg-art', "18s ease-in-out infinite alternate"],
  ["scroll-var", ".scrolling-var", "7s linear infinite alternate"],
  ["pulse", ".splash-logo", "2s infinite"],
  ["spin", ".splash-loader", "1s linear infinite"],
  ["history-fade", ".history-backdrop", "0.25s ease-out"],
  ["history-up", ".history-sheet", "0.3s cubic-bezier(0.2, 0.8, 0.2, 1)"],
  ["eq-wave", ".history-live i", "1s ease-in-out infinite"],
  ["like-pop", ".like-btn.pop svg", "0.45s cubic-bezier(0.2, 0.9, 0.3, 1.4)"],
  ["like-pop", ".like-btn.pop .action-ic", "0.35s ease-out"],
  ["tuner-blink", ".tuner-live b", "1.4s infinite"],
  ["tuner-bar", ".tuner-bars span", "0.9s ease-in-out infinite alternate"],
  ["tuner-pulse", "body.tuned-elsewhere .tuner-play", "1.6s ease-in-out infinite"],
  ["am-scan", 'body.playing[data-visual="video"] .tuner-bars::after', "1.1s ease-in-out infinite alternate"],
];

test("every animation of the look is defined once and run by its rule with its timing", () => {
  const keyframes = TOP.filter((block) => block.prelude.startsWith("@keyframes"))
    .map((block) => block.prelude.slice("@keyframes".length).trim());
  assert.deepEqual([...keyframes].sort(), [...new Set(ANIMATIONS.map(([name]) => name))].sort());
  for (const [name, selector, timing] of ANIMATIONS) {
    assert.equal(rule(selector).get("animation"), `${name} ${timing}`, selector);
  }
  const delays = [2, 3, 4].map((n) => rule(`.tuner-bars span:nth-child(${n})`).get("animation-delay"));
  assert.deepEqual(delays, ["-0.3s", "-0.6s", "-0.15s"], "bars two to four start into the cycle");
  const liveDelays = [2, 3].map((n) => rule(`.history-live i:nth-child(${n})`).get("animation-delay"));
  assert.deepEqual(liveDelays, ["0.2s", "0.4s"]);
  const frames = (name) => blocks(TOP.find((block) => block.prelude === `@keyframes ${name}`).body)
    .map((frame) => [frame.prelude.replace(/\s+/g, " "), Object.fromEntries(declarations(frame.body))]);
  assert.deepEqual(frames("scroll-var"), [["0%, 15%", { transform: "translateX(0)" }],
    ["100%", { transform: "translateX(calc(var(--scroll-dist) - 20px))" }]]);
  // The bars are 22 px high boxes clipped from the top: 4 px of them show, then all 22.
  assert.deepEqual(frames("tuner-bar"), [["from", { "clip-path": "inset(18px 0 0 round 1px)" }],
    ["to", { "clip-path": "inset(0 round 1px)" }]]);
  assert.deepEqual(["height", "border-radius", "clip-path"].map((p) => rule(".tuner-bars span").get(p)),
    ["22px", "1px", "inset(18px 0 0 round 1px)"]);
  assert.equal(rule(".tuner-bars").get("align-items"), "flex-end", "standing on the bottom of the box");
  assert.deepEqual(frames("am-scan"), [["from", { left: "-5%" }], ["to", { left: "75%" }]]);
  assert.deepEqual(frames("like-pop").map(([at, values]) => [at, values.transform]),
    [["0%", "scale(1)"], ["40%", "scale(1.45)"], ["100%", "scale(1)"]]);
});

test("the transitions of the look", () => {
  const TRANSITIONS = [
    [".art-layer", "opacity 0.8s ease-in-out"],
    [".art-container", "opacity 0.25s, transform 0.25s"],
    [".status-pill", "opacity 0.3s"],
    [".splash-screen", "opacity 0.5s ease-out"],
    [".action-ic", "background-color 0.2s, transform 0.15s"],
    [".like-btn svg", "fill 0.2s, transform 0.2s"],
    [".band-info-btn", "transform 0.15s, background-color 0.15s"],
    [".tuner-play", "transform 0.15s"],
    [".tuner-bars", "opacity 0.3s"],
    [".tuner-preview", "opacity 0.2s"],
    [".tuner-peek", "opacity 0.22s, transform 0.22s"],
    [".mark", "color 0.2s, text-shadow 0.2s"],
  ];
  for (const [selector, value] of TRANSITIONS) assert.equal(rule(selector).get("transition"), value, selector);
});

test("windows at most 740 px high get the smaller cover and action circles", () => {
  const { document } = new JSDOM(`<style>${CSS}</style>`).window;
  const media = [...document.styleSheets[0].cssRules].filter((r) => r.constructor.name === "CSSMediaRule");
  assert.deepEqual(media.map((r) => r.media.mediaText), ["(max-height: 740px)"]);
  const [block] = TOP.filter((b) => b.prelude.startsWith("@media"));
  const inside = Object.fromEntries(blocks(block.body)
    .map((inner) => [inner.prelude, Object.fromEntries(declarations(inner.body))]));
  assert.deepEqual(inside, {
    ".art-container": { height: "min(240px, 30vh)" },
    ".actions-row": { "margin-top": "8px" },
    ".action-ic": { width: "40px", height: "40px" },
  });
  assert.equal(rule(".art-container").get("height"), "min(300px, 34vh)");
  assert.equal(rule(".action-ic").get("width"), "44px");
  // Where even that does not fit, the cover's section shrinks and the square follows it.
  assert.deepEqual([rule(".hero-section").get("flex"), rule(".hero-section").get("min-height"),
    rule(".art-container").get("max-height"), rule(".art-container").get("aspect-ratio")],
  ["0 1 auto", "0", "100%", "1 / 1"]);
  assert.equal(rule("body").get("grid-template-rows"), "auto auto minmax(0, 1fr) auto",
    "the main area takes the free height and gives way, the tuner panel never shrinks");
});

// The real page with the stylesheet inline, for computed styles.
function styledPage() {
  const html = fs.readFileSync(path.join(WWW, "index.html"), "utf8")
    .replace('<link rel="stylesheet" href="styles.css">', () => `<style>${CSS}</style>`);
  const { window } = new JSDOM(html, { pretendToBeVisual: true });
  const byId = (id) => window.document.getElementById(id);
  return { window, document: window.document, byId, style: (id) => window.getComputedStyle(byId(id)) };
}

test("state hooks: body classes and attributes change the cover, the live marker, the bars and the buttons", () => {
  const page = styledPage();
  const body = page.document.body;
  const cover = () => [page.style("art-container").opacity, page.style("art-container").transform];
  body.classList.add("tuning");
  assert.deepEqual(cover(), ["0.45", "scale(0.97)"], "tuning dims the cover");
  body.classList.add("radio-on");
  assert.notDeepEqual(cover(), ["0.45", "scale(0.97)"], "unless something plays");

  assert.equal(page.style("tuner-live").display, "none");
  assert.equal(page.style("equalizer-container").opacity, "0");
  body.classList.add("playing");
  assert.equal(page.style("tuner-live").display, "inline-flex");
  assert.equal(page.style("equalizer-container").opacity, "1");
  body.dataset.visual = "video";
  assert.equal(page.style("tuner-live").display, "none", "no live marker for a video");
  assert.equal(page.style("equalizer-container").width, "64px", "the scanner strip");
  assert.equal(page.window.getComputedStyle(page.byId("equalizer-container").firstElementChild).display, "none");

  const like = page.byId("like-btn");
  like.disabled = true;
  assert.deepEqual([page.style("like-btn").opacity, page.style("like-btn").pointerEvents], ["0.25", "none"]);
  body.dataset.visual = "cover";
  assert.equal(page.style("like-btn").opacity, "0.35");

  assert.equal(page.style("play-pause-btn").getPropertyValue("animation"), "");
  body.classList.add("tuned-elsewhere");
  assert.match(page.style("play-pause-btn").getPropertyValue("animation"), /^tuner-pulse/);
});

test("nothing moves unseen: the level bars stand still until something plays, the whole page while hidden", () => {
  const page = styledPage();
  const playState = (element) => page.window.getComputedStyle(element).animationPlayState;
  const bars = [...page.byId("equalizer-container").children];
  assert.deepEqual(bars.map(playState), ["paused", "paused", "paused", "paused"]);
  page.document.body.classList.add("playing");
  assert.deepEqual(bars.map(playState), ["running", "running", "running", "running"]);
  page.document.documentElement.classList.add("motion-paused");
  for (const id of ["bg-art", "tuner-live", "splash-loader", "current-title"]) {
    assert.equal(playState(page.byId(id)), "paused", id);
  }
  assert.deepEqual(bars.map(playState), ["paused", "paused", "paused", "paused"]);
});

test("where backdrops cannot be filtered the sheets' ground is opaque, redder above the tuner panel", () => {
  const [block] = TOP.filter((b) => b.prelude.startsWith("@supports"));
  assert.equal(block.prelude, "@supports not (backdrop-filter: blur(1px))");
  const inside = Object.fromEntries(blocks(block.body)
    .map((inner) => [inner.prelude, Object.fromEntries(declarations(inner.body))]));
  assert.deepEqual(inside, { ".history-sheet": { background: "linear-gradient(to top, #161012 218px, #1e1013 262px)" } });
  assert.equal(rule(".history-sheet").get("backdrop-filter"), "blur(22px) saturate(140%)");
});

test("state hooks: Moxlo background, video stage, cover layers, border, pill, splash, hero and hidden", () => {
  const page = styledPage();
  const body = page.document.body;
  const art = () => page.style("bg-art").backgroundImage;
  // The grey icon and the white word mark come drawn so: the moving art carries no filter.
  const filter = () => page.style("bg-art").filter;
  assert.equal(art(), 'url("assets/art.webp")');
  assert.ok(!filter() || filter() === "none", filter());
  body.dataset.station = "zentrova_moxlo";
  assert.equal(art(), 'url("assets/moxlo_art.svg")');
  assert.ok(!filter() || filter() === "none", filter());
  body.dataset.station = "zentrova_80s";
  assert.equal(art(), 'url("assets/art.webp")', "any other station brings the icon back");

  const video = page.document.createElement("video");
  video.id = "video-stage";
  page.byId("art-container").append(video);
  assert.equal(page.style("video-stage").display, "none");
  body.classList.add("video-on");
  assert.equal(page.style("video-stage").display, "block");

  assert.deepEqual([page.style("art-layer-front").opacity, page.style("art-layer-back").opacity], ["1", "0"]);
  page.byId("art-container").classList.add("music-server-active");
  assert.equal(page.style("art-container").border, "1.5px solid rgba(255, 255, 255, 0.9)");

  const pill = page.byId("status-pill");
  assert.equal(page.style("status-pill").display, "none");
  pill.classList.replace("hidden", "visible");
  assert.equal(page.style("status-pill").opacity, "1");

  page.byId("splash-screen").classList.add("fade-out");
  assert.deepEqual([page.style("splash-screen").opacity, page.style("splash-screen").pointerEvents], ["0", "none"]);

  const hero = page.byId("band-hero");
  assert.equal(page.style("band-hero").display, "none");
  hero.dataset.hasImage = "true";
  assert.equal(page.style("band-hero").getPropertyValue("aspect-ratio"), "4 / 3");
  hero.dataset.kind = "banner";
  assert.equal(page.style("band-hero").getPropertyValue("aspect-ratio"), "1000 / 185");
  assert.equal(page.style("band-hero").backgroundColor, "rgb(255, 255, 255)");

  page.byId("current-artist").textContent = "";
  assert.equal(page.style("band-info-btn").display, "none", "no band-info button without an artist");
  page.byId("current-artist").textContent = "a-ha";
  assert.notEqual(page.style("band-info-btn").display, "none");

  for (const id of ["tuner-live", "band-info-btn", "now-title"]) {
    body.classList.add("playing");
    page.byId(id).classList.add("hidden");
    assert.equal(page.style(id).display, "none", `hidden wins on ${id}`);
  }
  const lc = page.document.createElement("span");
  lc.className = "lc";
  page.byId("tuner-station").append(lc);
  assert.equal(page.window.getComputedStyle(lc).textTransform, "none");
});

test("the status dots and the debug console", () => {
  const page = styledPage();
  const dot = page.byId("status-azura");
  const cases = [["status-ok", "rgb(0, 255, 0)", "#00ff00"], ["status-warn", "rgb(255, 255, 0)", "#ffff00"],
    ["status-err", "rgb(255, 0, 0)", "#ff0000"], [null, "rgb(85, 85, 85)", null]];
  for (const [state, colour, glow] of cases) {
    dot.className = state ? "status-dot " + state : "status-dot";
    assert.equal(page.style("status-azura").backgroundColor, colour, String(state));
    assert.equal(page.style("status-azura").boxShadow, glow ? `0 0 4px ${glow}` : "", String(state));
  }
  const panel = page.byId("debug-console");
  panel.classList.remove("hidden");
  const style = page.style("debug-console");
  assert.deepEqual([style.position, style.top, style.left, style.width, style.height, style.zIndex],
    ["fixed", "10%", "10%", "80%", "80%", "10000"]);
  assert.deepEqual([style.color, style.backgroundColor, style.fontSize], ["rgb(0, 255, 0)", "rgb(0, 0, 0)", "10px"]);
  assert.equal(page.style("debug-close-btn").zIndex, "10001");
  const splash = Number(page.style("splash-screen").zIndex);
  const sheets = Number(page.style("history-overlay").zIndex);
  assert.ok(Number(page.style("tuner").zIndex) < sheets && sheets < 10000 && 10001 < splash, "stacking order");
});

// The dial's content as the tuner builds it: glass and track with ticks, numbers, names and
// the needle; ribs in the wheel; the band switch in the readout row.
function dialPage() {
  const page = styledPage();
  page.byId("tuner-scale").innerHTML = '<div class="tuner-glass"></div><div class="tuner-track">' +
    '<div class="tick"></div><div class="tick major"></div><div class="num">88</div>' +
    '<div class="mark high" data-id="2">Radio</div><div class="mark low on" data-id="4">80s</div>' +
    '<div class="needle"></div></div>';
  const rib = page.document.createElement("div");
  rib.className = "tuner-rib";
  page.byId("tuner-wheel").prepend(rib);
  page.byId("tuner-readout").insertAdjacentHTML("beforeend",
    '<button class="band-toggle" aria-label="FM / AM"><span class="band-on">FM</span><span class="band-off">AM</span></button>');
  page.css = (selector) => page.window.getComputedStyle(page.document.querySelector(selector));
  return page;
}

test("the dial's look: window, glass, track, ticks, numbers, names, needle, wheel and ribs", () => {
  const page = dialPage();
  const EXPECTED = [
    [".tuner-dialwrap", { position: "relative", marginTop: "2px", marginBottom: "10px" }],
    ["#tuner-scale", { position: "relative", height: "84px", overflow: "hidden", borderRadius: "12px",
      color: "rgb(246, 231, 208)" }],
    [".tuner-glass", { position: "absolute", zIndex: "3", pointerEvents: "none", borderRadius: "12px" }],
    [".tuner-track", { position: "absolute", left: "16px", right: "16px", top: "0px", bottom: "0px" }],
    [".tick", { width: "1px", height: "6px", opacity: "0.38" }],
    [".tick.major", { height: "14px", opacity: "0.8" }],
    [".num", { top: "calc(50% + 9px)", fontSize: "8.5px", opacity: "0.55" }],
    [".mark.high", { top: "7px", fontSize: "12px", fontWeight: "700", textTransform: "uppercase", zIndex: "1",
      whiteSpace: "nowrap", color: "rgba(246, 231, 208, 0.62)" }],
    [".mark.low", { bottom: "6px", color: "rgb(255, 107, 107)", textShadow: "0 0 10px rgba(255, 80, 80, 0.75)" }],
    [".needle", { top: "4px", bottom: "4px", width: "2px", zIndex: "2", backgroundColor: "rgb(255, 59, 59)",
      borderRadius: "1px" }],
    ["#tuner-wheel", { position: "relative", height: "58px", overflow: "hidden", cursor: "grab",
      touchAction: "none", backgroundColor: "rgb(12, 7, 8)" }],
    [".tuner-rib", { position: "absolute", left: "0px", top: "7px", bottom: "7px", width: "4px",
      borderRadius: "2px", willChange: "transform, opacity" }],
    ["#tuner-wheel-shade", { pointerEvents: "none" }],
    ["#tuner-wheel-grip", { left: "50%", width: "1px", pointerEvents: "none", backgroundColor: "rgba(255, 80, 80, 0.35)" }],
    ["#tuner-readout", { position: "relative", display: "flex", alignItems: "center", gap: "14px", marginBottom: "10px" }],
    ["#tuner-freqbox", { flexDirection: "column-reverse", minWidth: "0px" }],
    ["#tuner-station", { color: "rgb(255, 107, 107)" }],
    [".tuner-freq small", { fontSize: "0.7rem", opacity: "0.55", marginLeft: "4px" }],
    [".band-toggle", { display: "flex", alignItems: "baseline", gap: "7px", padding: "4px 2px 4px 8px" }],
    [".band-off", { fontSize: "0.62rem", opacity: "0.4" }],
    ["#peek-cover", { width: "52px", height: "52px", objectFit: "cover", borderRadius: "8px" }],
    ["#peek-station", { position: "absolute", top: "-7px", right: "14px", color: "rgb(255, 107, 107)" }],
  ];
  for (const [selector, expected] of EXPECTED) {
    const style = page.css(selector);
    const seen = Object.fromEntries(Object.keys(expected).map((key) => [key, style[key]]));
    assert.deepEqual(seen, expected, selector);
  }
  // Pseudo-elements, which computed styles here do not cover, from the rules themselves.
  const hairline = rule(".mark.high::after");
  assert.deepEqual(["width", "height", "margin-top", "opacity", "background"].map((p) => hairline.get(p)),
    ["1px", "9px", "1px", "0.55", "currentColor"]);
  const line = rule(".tuner-track::before");
  assert.deepEqual(["left", "right", "height", "top", "background"].map((p) => line.get(p)),
    ["-16px", "-16px", "1px", "50%", "rgba(246, 231, 208, 0.28)"]);
  page.byId("tuner").dataset.band = "am";
  assert.equal(page.css(".num").fontSize, "8px");
});

test("the peek overlay and the preview line follow the tuner's peek class", () => {
  const page = dialPage();
  const peek = () => [page.style("tuner-peek").opacity, page.style("tuner-peek").transform,
    page.style("tuner-preview").opacity];
  assert.deepEqual(peek(), ["0", "translateY(6px) scale(0.98)", "0.75"]);
  assert.equal(page.style("tuner-peek").pointerEvents, "none");
  page.byId("tuner").classList.add("peek");
  assert.deepEqual(peek(), ["1", "none", "0"]);
  page.document.querySelector(".band-toggle").classList.add("hidden");
  assert.equal(page.css(".band-toggle").display, "none");
});

test("until the first load is done the splash's black is the ground and nothing of the page under it is drawn", () => {
  const page = styledPage();
  const drawn = () => ["app-header", "main", "tuner", "bg-art"].map((id) => page.style(id).visibility);
  assert.equal(page.style("splash-screen").visibility, "visible");
  assert.equal(page.window.getComputedStyle(page.document.body).backgroundColor, "rgb(0, 0, 0)");
  assert.deepEqual(drawn(), ["hidden", "hidden", "hidden", "hidden"]);
  page.byId("splash-screen").classList.add("fade-out");
  assert.notEqual(page.window.getComputedStyle(page.document.body).backgroundColor, "rgb(0, 0, 0)",
    "the body's own ground, var(--bg-dark), again");
  assert.deepEqual(drawn(), ["visible", "visible", "visible", "visible"], "the page shows as the splash fades");
});

test("below the main area's content there is always room for the status pill", () => {
  // Equal shares of the free height above and below the content; below, at least the pill's
  // 6 px, its 28 px and a 4 px gap, less the area's own 8 px of padding.
  assert.deepEqual(["content", "flex"].map((p) => rule("main::before").get(p)), ['""', "1 1 0"]);
  assert.deepEqual(["content", "flex", "min-height"].map((p) => rule("main::after").get(p)), ['""', "1 1 0", "30px"]);
  assert.equal(rule("main").get("padding"), "14px 20px 8px");
  const page = styledPage();
  const pill = page.style("status-pill");
  assert.deepEqual([pill.bottom, pill.paddingTop, pill.paddingBottom, pill.lineHeight], ["6px", "6px", "6px", "16px"]);
});

test("the band text on the cover has the band sheet's text styles, set smaller", () => {
  const page = styledPage();
  const overlay = page.byId("info-content");
  overlay.innerHTML = "<h3>Die Band</h3><p>Text <a href='https://x'>mehr</a></p><hr>";
  const sheet = page.byId("band-sheet-body");
  sheet.innerHTML = overlay.innerHTML;
  const css = (root, tag) => page.window.getComputedStyle(root.querySelector(tag));
  const heading = (root) => ["color", "fontSize", "letterSpacing", "textTransform", "marginTop"].map((p) => css(root, "h3")[p]);
  assert.deepEqual(heading(sheet), ["rgb(255, 107, 107)", "0.72rem", "0.14em", "uppercase", "6px"]);
  assert.deepEqual(heading(overlay), ["rgb(255, 107, 107)", "0.63rem", "0.14em", "uppercase", "5px"]);
  assert.equal(page.style("info-overlay").fontSize, "0.8rem");
  assert.equal(page.style("band-sheet-body").fontSize, "0.92rem");
  assert.deepEqual([css(overlay, "a").color, css(overlay, "hr").height, css(overlay, "hr").marginTop],
    ["rgb(255, 138, 138)", "1px", "14px"]);
});

test("tapped and dragged controls select no text; the debug console keeps CLOSE in view", () => {
  for (const selector of ["button", ".version-text", ".art-container", "#eq-overlay", ".tuner"]) {
    assert.equal(rule(selector).get("user-select"), "none", selector);
    assert.equal(rule(selector).get("-webkit-user-select"), "none", selector);
  }
  const page = styledPage();
  page.byId("debug-console").classList.remove("hidden");
  const panel = page.style("debug-console");
  assert.deepEqual([panel.display, panel.flexDirection, panel.overflow], ["flex", "column", "hidden"]);
  assert.equal(page.window.getComputedStyle(page.document.querySelector(".debug-head")).flexShrink, "0");
  const logs = page.style("debug-logs");
  assert.deepEqual([logs.overflowY, logs.minHeight], ["auto", "0px"], "only the lines scroll");
});
