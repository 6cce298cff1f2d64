"use strict";
// The tray as a desktop's notification area sees it, and the mini player that a left click on
// it opens: its look as a window, where it opens, and when it hides.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { Image, paths, sleep, startSession } = require("../support");
const { startPlayer, artifactsDir, PROGRAM } = require("./player");
const {
  MINI, TRAY_MENU, expectedMiniPosition, findMini, waitShown, waitHidden, waitHiddenQuickly, staysHidden,
} = require("./desk");

const GUARD_MS = 300;

test("the tray item and the mini player it opens", async (t) => {
  const player = await startPlayer(t);
  const { session, tray, main, app } = player;
  const shots = artifactsDir("desk-tray");
  let mini;

  // Opens the mini window with a tray click at (x, y) and waits until it shows.
  const openAt = async (x, y) => {
    await tray.activate(x, y);
    mini = mini || (await findMini(session, app, main));
    return waitShown(session, mini);
  };

  await t.test("the item names itself, shows the tray picture and the resting tooltip", async () => {
    assert.equal(await tray.id(), "zentrova");
    assert.equal(await tray.title(), "ZENTROVA Radio");
    assert.equal(await tray.status(), "Active");
    const tip = await tray.toolTip();
    assert.equal(tip.title, "ZENTROVA Radio");
    assert.equal(tip.description, "");

    const pixmaps = await tray.iconPixmaps();
    assert.equal(pixmaps.length, 1);
    const [{ width, height, data }] = pixmaps;
    assert.deepEqual([width, height, data.length], [32, 32, 32 * 32 * 4]);
    // Every opaque pixel of the picture built in has its colour; ARGB in network order.
    const picture = Image.readPng(path.join(paths.repoRoot, "icons", "tray.png"));
    let opaque = 0;
    for (let i = 0; i < 32 * 32; i++) {
      if (data[i * 4] !== 0xff) continue;
      opaque++;
      const { r, g, b } = picture.pixel(i % 32, Math.floor(i / 32));
      assert.deepEqual([data[i * 4 + 1], data[i * 4 + 2], data[i * 4 + 3]], [r, g, b], `pixel ${i % 32},${Math.floor(i / 32)}`);
    }
    assert.ok(opaque > 200, `only ${opaque} opaque pixels in the icon`);
    assert.ok(opaque < 32 * 32, "the icon has no transparent pixels");
  });

  await t.test("the menu has its entries in order, all enabled, visible and flat", async () => {
    const items = await (await tray.menu()).items();
    assert.deepEqual(items.map((i) => [i.type, i.text, i.enabled, i.visible, i.depth]),
      TRAY_MENU.map(([type, text]) => [type, text, true, true, 0]));
  });

  await t.test("a left click opens the mini player above the point, not the menu", async () => {
    // A host shows the menu on a left click only for an item that says it is a menu.
    assert.equal((await tray.properties()).ItemIsMenu, false);
    const monitor = await session.bus.monitor(tray.busName);
    const click = { x: 1200, y: 1010 };
    const info = await openAt(click.x, click.y);
    const state = await session.windows.state(mini);
    await session.screenshot(path.join(shots, "mini-opened.png"));

    assert.deepEqual([info.width, info.height], [MINI.width, MINI.height]);
    const frame = state.frame || { left: 0, right: 0, top: 0, bottom: 0 };
    assert.deepEqual(frame, { left: 0, right: 0, top: 0, bottom: 0 }, "the mini window has decorations");
    const expected = expectedMiniPosition(click.x, click.y);
    assert.deepEqual({ x: info.x - frame.left, y: info.y - frame.top }, expected);
    assert.ok(state.net.includes("_NET_WM_STATE_ABOVE"), `not always on top: ${state.net}`);
    assert.ok(state.net.includes("_NET_WM_STATE_SKIP_TASKBAR"), `listed in the taskbar: ${state.net}`);
    assert.equal(await session.windows.active(), mini, "the mini window did not take the focus");
    assert.ok(await session.windows.isViewable(main), "the main window went away");
    assert.doesNotMatch(monitor.output(), /com\.canonical\.dbusmenu/, "the menu asked to be shown");
  });

  await t.test("a middle click and a request for the menu open nothing", async () => {
    await session.windows.click(40, 48, { window: main });
    await waitHidden(session, mini);
    await sleep(GUARD_MS + 100);
    await tray.secondaryActivate(1200, 1010);
    await tray.contextMenu(1200, 1010);
    assert.equal(await staysHidden(session, mini, 1000), true, "the mini window opened");
    assert.equal(await session.windows.active(), main);
    await openAt(1200, 1010);
  });

  await t.test("a click into the main window hides it; a tray click within 300 ms keeps it hidden", async () => {
    await session.windows.click(40, 48, { window: main });
    await waitHidden(session, mini);

    // Closing by a click on the tray icon: the focus leaves the mini window first, which hides
    // it, and the click's Activate follows within the guard. Tried again when this machine was
    // too slow to land the Activate inside the guard.
    let kept = null;
    for (let attempt = 0; attempt < 3 && kept === null; attempt++) {
      await sleep(GUARD_MS + 100);
      await openAt(1200, 1010);
      await session.check("xdotool", ["windowactivate", String(main)]);
      const hiddenAt = await waitHiddenQuickly(session, mini);
      await tray.activate(1200, 1010);
      if (Date.now() - hiddenAt < GUARD_MS - 50) kept = await staysHidden(session, mini, 1000);
    }
    assert.notEqual(kept, null, "no Activate landed within 250 ms of the hiding");
    assert.equal(kept, true, "the tray click right after the hiding opened the mini window again");
    assert.equal(await session.windows.active(), main);

    // 300 ms or more later a click opens it again.
    await sleep(GUARD_MS + 100);
    await openAt(1200, 1010);
    assert.equal(await session.windows.active(), mini);
  });

  await t.test("a tray click while it is open closes it, and the next within 300 ms does not reopen it", async () => {
    await tray.activate(1200, 1010);
    const hiddenAt = await waitHiddenQuickly(session, mini);
    await tray.activate(1200, 1010);
    if (Date.now() - hiddenAt < GUARD_MS - 50) {
      assert.equal(await staysHidden(session, mini, 1000), true, "reopened within the guard");
    }
    await sleep(GUARD_MS + 100);
    await openAt(1200, 1010);
  });

  await t.test("activating another window hides it", async () => {
    await session.windows.activate(main);
    await waitHidden(session, mini);
    assert.ok(await session.windows.isViewable(main));
  });

  await t.test("a click near the top left opens it below the point, off the left edge", async () => {
    await sleep(GUARD_MS + 100);
    const click = { x: 40, y: 3 };
    const info = await openAt(click.x, click.y);
    const expected = expectedMiniPosition(click.x, click.y);
    assert.deepEqual(expected, { x: 6, y: 9 });
    assert.deepEqual({ x: info.x, y: info.y }, expected);
    await session.screenshot(path.join(shots, "mini-top-left.png"));
  });
});

test("at a display scale of 2 the mini window opens at its doubled size where the rule puts it", async (t) => {
  const session = await startSession({ t, env: { GDK_SCALE: "2" } });
  await session.startDevRadio();
  const watcher = await session.startWatcher();
  const app = session.spawn(PROGRAM);
  const main = await session.windows.find({ name: "ZENTROVA Radio", pid: app.pid, visible: true }, 30000);
  const tray = await session.trayItemFrom(watcher);
  // Physical pixels throughout: a 680 × 248 window, 12 px off the edges and the point. Even
  // results, since GTK places a window of scale 2 at even pixels of the screen only.
  const placed = [];
  for (const [x, y] of [[1200, 1010], [40, 4]]) {
    await sleep(GUARD_MS + 100);
    await tray.activate(x, y);
    const mini = await findMini(session, app, main, 10000, { width: 680, height: 248 });
    const info = await waitShown(session, mini);
    placed.push({ x: info.x, y: info.y, width: info.width, height: info.height });
    await tray.activate(x, y);
    await waitHidden(session, mini);
  }
  assert.deepEqual(placed, [
    { ...expectedMiniPosition(1200, 1010, 2), width: 680, height: 248 },
    { ...expectedMiniPosition(40, 4, 2), width: 680, height: 248 },
  ]);
  assert.deepEqual(placed.map(({ x, y }) => ({ x, y })), [{ x: 588, y: 750 }, { x: 12, y: 16 }]);
});
