"use strict";
// Windows on the session's display: found, moved, minimised and shown again, clicked and
// typed into, closed through the window manager, and seen in screenshots.
const assert = require("node:assert/strict");
const path = require("node:path");
const { before, after, test } = require("node:test");
const { startSession, Image, colourDistance, check, paths, until } = require("..");

let session;
before(async () => {
  session = await startSession({ audio: false, dbus: false });
});
after(() => session.stop());

// Xt programs set no _NET_WM_PID, so each window gets a title of its own to be found by.
let count = 0;
async function xlogo(geometry, colours = ["red", "blue"], more = []) {
  const title = `zr-logo-${++count}`;
  const program = session.spawn("xlogo", ["-bg", colours[0], "-fg", colours[1], "-geometry", geometry, "-title", title, ...more]);
  const id = await session.windows.find({ name: `^${title}$`, visible: true });
  return { program, id, title };
}

test("a window is found by class, name and pid, with its size and name", async () => {
  const { program, id, title } = await xlogo("200x150+100+100");
  assert.deepEqual(await session.windows.search({ className: "^XLogo$" }), [id]);
  assert.deepEqual(await session.windows.search({ classname: "^xlogo$" }), [id]);
  assert.equal(await session.windows.name(id), title);
  // GTK sets _NET_WM_PID itself; for this Xt program the test sets it.
  await check("xprop", ["-id", String(id), "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", String(program.pid)], { env: session.env });
  assert.deepEqual(await session.windows.search({ pid: program.pid }), [id]);
  const info = await session.windows.info(id);
  assert.deepEqual([info.width, info.height, info.viewable], [200, 150, true]);
  assert.ok((await session.windows.list()).includes(id));
  assert.deepEqual(await session.windows.search({ className: "no-such-program" }), []);
  await program.stop();
});

test("a window moves, minimises and comes back focused", async () => {
  const { program, id } = await xlogo("120x90+50+50");
  const w = session.windows;
  const start = await w.info(id);
  await w.move(id, 300, 200);
  const a = await w.waitFor(id, "moved", (info) => info.x !== start.x);
  await w.move(id, 400, 260);
  const b = await w.waitFor(id, "moved again", (info) => info.x !== a.x);
  assert.deepEqual([b.x - a.x, b.y - a.y], [100, 60]);
  assert.equal((await w.state(id)).wmState, "Normal");
  assert.ok((await w.state(id)).frame.top > 0, "the window manager framed the window");

  await w.minimize(id);
  const hidden = await w.state(id);
  assert.equal(hidden.wmState, "Iconic");
  assert.ok(hidden.net.includes("_NET_WM_STATE_HIDDEN"));
  assert.equal(await w.isViewable(id), false);
  assert.deepEqual(await session.windows.search({ name: (await w.name(id)), visible: true }), []);

  await w.activate(id);
  const shown = await w.state(id);
  assert.equal(shown.wmState, "Normal");
  assert.ok(!shown.net.includes("_NET_WM_STATE_HIDDEN"));
  assert.equal(await w.isViewable(id), true);
  assert.equal(await w.active(), id);
  await program.stop();
});

test("focus moves between windows as the window manager gives it", async () => {
  const first = await xlogo("100x100+20+500");
  const second = await xlogo("100x100+300+500");
  assert.equal(await session.windows.active(), second.id, "a new window is focused");
  await session.windows.click(50, 50, { window: first.id });
  assert.equal(await session.windows.active(), first.id, "a click focuses");
  await Promise.all([first.program.stop(), second.program.stop()]);
});

test("a window unmapped from outside is hidden, and the window manager lets go of it", async () => {
  const { program, id, title } = await xlogo("120x90+60+700");
  assert.ok((await session.windows.list()).includes(id));
  const info = await session.windows.unmap(id);
  assert.deepEqual([info.mapState, info.viewable], ["IsUnMapped", false]);
  assert.deepEqual(await session.windows.search({ name: `^${title}$`, visible: true }), []);
  assert.deepEqual(await session.windows.search({ name: `^${title}$` }), [id]);
  await until("the window manager to let go", async () => !(await session.windows.list()).includes(id));
  await program.stop();
});

test("the minimum size a program asks for is read from its size hints", async () => {
  const limited = await xlogo("200x150+900+100", undefined, ["-xrm", "xlogo.minWidth: 150", "-xrm", "xlogo.minHeight: 100"]);
  assert.deepEqual(await session.windows.minimumSize(limited.id), { width: 150, height: 100 });
  const free = await xlogo("200x150+900+400");
  assert.equal(await session.windows.minimumSize(free.id), null);
  await Promise.all([limited.program.stop(), free.program.stop()]);
});

test("closing through the window manager asks the program to close", async () => {
  const { program, id } = await xlogo("100x100+600+100");
  await session.windows.close(id);
  assert.deepEqual(await program.waitForExit(10000), { code: 0, signal: null });
});

test("clicks and keys arrive where they are sent", async () => {
  const xev = session.spawn("xev", ["-geometry", "300x200+500+400", "-name", "zr-xev", "-event", "button", "-event", "keyboard"]);
  const id = await session.windows.find({ name: "^zr-xev$", visible: true });
  const mark = xev.mark();
  await session.windows.click(150, 120, { window: id, button: 3 });
  const press = await xev.waitForLine(/^ButtonPress event/, 5000, { after: mark });
  const where = await xev.waitForLine(/\((\d+),(\d+)\), root:\((\d+),(\d+)\)/, 5000, { after: press.line });
  const g = await session.windows.geometry(id);
  assert.deepEqual(where.slice(1).map(Number), [150, 120, g.x + 150, g.y + 120]);
  assert.match((await xev.waitForLine(/button \d+,/, 5000, { after: press.line }))[0], /button 3,/);
  // The left button as well: the window manager focuses on it and must pass it on.
  const left = xev.mark();
  await session.windows.click(40, 30, { window: id });
  const leftPress = await xev.waitForLine(/^ButtonPress event/, 5000, { after: left });
  assert.match((await xev.waitForLine(/button \d+,/, 5000, { after: leftPress.line }))[0], /button 1,/);
  // A second click at the same point, where the pointer already is, arrives as promptly.
  const again = xev.mark();
  const arrived = xev.waitForLine(/^ButtonPress event/, 5000, { after: again });
  await session.windows.click(40, 30, { window: id });
  await arrived;

  await session.windows.activate(id);
  const keys = xev.mark();
  await session.windows.key("q");
  await xev.waitForLine(/keysym 0x71, q\)/, 5000, { after: keys });
  await xev.stop();
});

// GTK reads the pointer through XInput 2, which a window manager's grab can keep from it while
// core-event programs such as xev still see the click; the player is a GTK program.
test("a click reaches the widget of a GTK window", async () => {
  const probe = process.env.ZR_CLICK_PROBE || path.join(paths.buildDir(), "tests", "e2e", "support", "zr-click-probe");
  const program = session.spawn(probe, ["zr-click-probe"]);
  await program.waitForLine(/^ready$/, 10000);
  const id = await session.windows.find({ name: "^zr-click-probe$", visible: true });
  const mark = program.mark();
  await session.windows.click(120, 80, { window: id });
  const press = await program.waitForLine(/^press (\d+) (\d+)$/, 5000, { after: mark });
  assert.deepEqual(press.slice(1).map(Number), [120, 80]);
  await program.waitForLine(/^clicked$/, 5000, { after: press.line });
  await program.stop();
});

test("screenshots show the windows' colours, and PNG files read back the same", async (t) => {
  const { program, id } = await xlogo("240x180+700+600", ["#ff0000", "#0000ff"]);
  const file = path.join(session.dirs.root, "shot.png");
  const shot = await session.screenshot(file, id);
  assert.deepEqual([shot.width, shot.height], [240, 180]);
  const main = shot.dominantColour();
  assert.equal(main.hex, "#ff0000");
  assert.ok(main.share > 0.5 && main.share < 0.95, `red covers ${main.share}`);
  assert.equal(shot.dominantColour({ x: 0, y: 0, width: 10, height: 10 }).hex, "#ff0000");
  const blue = [...Array(shot.width).keys()].some((x) => shot.pixel(x, 90).hex === "#0000ff");
  assert.ok(blue, "the logo's blue crosses the middle row");
  assert.ok(colourDistance(shot.meanColour(), "#800080") < 120, `mean ${shot.meanColour().hex}`);

  const screen = await session.screenshot();
  assert.deepEqual([screen.width, screen.height], [1280, 1024]);
  assert.equal(screen.pixel(5, 1015).hex, "#000000", "the root is black");
  const g = await session.windows.geometry(id);
  assert.equal(screen.pixel(g.x + 1, g.y + 1).hex, "#ff0000");

  const back = Image.readPng(file);
  assert.ok(back.data.equals(shot.data), "our PNG reads back pixel for pixel");
  // A PNG from another encoder, with its own filters, reads back the same.
  const other = path.join(session.dirs.root, "other.png");
  await check("convert", [file, "-define", "png:compression-filter=5", "-define", "png:color-type=6", other]).catch((e) => t.skip(e.message));
  if (!t.skipped) assert.ok(Image.readPng(other).data.equals(shot.data), "ImageMagick's PNG reads back the same");
  await program.stop();
});

test("the window's frames are watched until one shows what the probe waits for", async () => {
  const { program, id } = await xlogo("160x120+400+300", ["#00ff00", "#000000"]);
  let seen = 0;
  const watching = session.windows.firstFrame(id, (image) => {
    seen += 1;
    return image.dominantColour().hex === "#ffff00";
  });
  // Once a few frames have come in, a yellow window covers the green one.
  while (seen < 3) await new Promise((resolve) => setTimeout(resolve, 50));
  const yellow = await xlogo("160x120+400+300", ["#ffff00", "#000000"]);
  const first = await watching;
  assert.ok(first && first.index >= 3, `the first yellow frame: ${first && first.index}`);
  assert.deepEqual([first.image.width, first.image.height], [160, 120]);
  assert.equal(first.image.dominantColour().hex, "#ffff00");
  assert.equal(await session.windows.firstFrame(id, () => false, { timeoutMs: 500 }), null, "none within the time");
  await yellow.program.stop();
  await program.stop();
});
