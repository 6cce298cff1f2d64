"use strict";
// The fake StatusNotifierWatcher takes registrations as a desktop's does, and the tray readers
// read and click a StatusNotifierItem with a dbusmenu menu (here a scripted peer).
const assert = require("node:assert/strict");
const { before, after, test } = require("node:test");
const { startSession, gv, plainLabel, until } = require("..");

const ITEM = "org.kde.StatusNotifierItem";
const MENU = "com.canonical.dbusmenu";
const WATCHER = "org.kde.StatusNotifierWatcher";

const LAYOUT = gv.raw(`(uint32 7, (0, {'children-display': <'submenu'>}, [
  <(1, {'label': <'_Play / Pause'>}, @av [])>,
  <(2, {'label': <'Next station'>, 'enabled': <false>}, @av [])>,
  <(3, {'type': <'separator'>}, @av [])>,
  <(4, {'label': <'More'>, 'children-display': <'submenu'>}, [<(5, {'label': <'Open__Window'>, 'visible': <false>}, @av [])>])>,
  <(6, {'label': <'Quit'>}, @av [])>]))`.replace(/\n\s*/g, " "));

let session;
let watcher;
let item;
before(async () => {
  session = await startSession({ display: false, audio: false });
  watcher = await session.startWatcher();
  item = await session.startPeer({
    name: `org.kde.StatusNotifierItem-${process.pid}-1`,
    objects: [
      {
        path: "/StatusNotifierItem",
        interfaces: [ITEM],
        properties: {
          [ITEM]: {
            Id: "zentrova", Title: "ZENTROVA Radio", Status: "Active", IconName: "", Menu: gv.objectPath("/MenuBar"),
            IconPixmap: gv.raw("[(1, 1, [byte 0xff, 0x20, 0x40, 0x60])]"),
            ToolTip: gv.raw("('', @a(iiay) [], 'ZENTROVA Radio', 'Artist – Title')"),
          },
        },
      },
      { path: "/MenuBar", interfaces: [MENU], replies: { [MENU]: { GetLayout: LAYOUT, AboutToShow: gv.raw("(false,)") } } },
    ],
  });
});
after(() => session.stop());

const register = (service) => session.check("gdbus", ["call", "--session", "--dest", WATCHER, "--object-path", "/StatusNotifierWatcher",
  "--method", `${WATCHER}.RegisterStatusNotifierItem`, service]);

test("the watcher owns its name and says a host is there", async () => {
  assert.equal(await session.bus.nameOwner(WATCHER), watcher.uniqueName);
  assert.equal(await session.bus.getProperty(WATCHER, "/StatusNotifierWatcher", WATCHER, "IsStatusNotifierHostRegistered"), true);
  assert.deepEqual(await watcher.items(), []);
});

test("a registration by bus name is recorded, listed, and dropped when the item leaves", async () => {
  const signals = await session.bus.monitor(WATCHER);
  const other = await session.startPeer({ name: "org.kde.StatusNotifierItem-other" });
  await register(other.busName);
  const registration = await watcher.waitForRegistration();
  assert.equal(registration.busName, other.busName);
  assert.equal(registration.path, "/StatusNotifierItem");
  assert.notEqual(registration.sender, other.uniqueName, "gdbus called, not the item");
  assert.deepEqual(await watcher.items(), [`${other.busName}/StatusNotifierItem`]);
  await signals.waitForLine(/StatusNotifierItemRegistered \('org\.kde\.StatusNotifierItem-other\/StatusNotifierItem',\)/);
  await other.stop();
  await signals.waitForLine(/StatusNotifierItemUnregistered/);
  assert.deepEqual(await watcher.items(), []);
  await signals.stop();
});

test("a registration by object path names the caller's connection", async () => {
  const before = watcher.registrations.length;
  // The item itself registers a path on its own connection, as libappindicator does.
  await session.check("gdbus", ["call", "--session", "--dest", WATCHER, "--object-path", "/StatusNotifierWatcher",
    "--method", `${WATCHER}.RegisterStatusNotifierItem`, "/org/example/Item"]);
  const registration = await until("the registration", () => watcher.registrations[before]);
  assert.equal(registration.path, "/org/example/Item");
  assert.equal(registration.busName, registration.sender);
  // gdbus left at once, so the item went with it.
  await session.bus.waitForNameGone(registration.sender);
});

test("the tray item's id, title, tooltip, icon and menu path", async () => {
  await register(item.busName);
  const tray = session.trayItem(item.busName);
  assert.equal(await tray.id(), "zentrova");
  assert.equal(await tray.title(), "ZENTROVA Radio");
  assert.equal(await tray.status(), "Active");
  assert.deepEqual(await tray.toolTip(), { iconName: "", icons: [], title: "ZENTROVA Radio", description: "Artist – Title" });
  assert.deepEqual(await tray.iconPixmaps(), [{ width: 1, height: 1, data: Buffer.from([0xff, 0x20, 0x40, 0x60]) }]);
  assert.equal(await tray.menuPath(), "/MenuBar");
  const found = await session.trayItemFrom(watcher);
  assert.deepEqual([found.busName, found.path, await found.id()], [item.busName, "/StatusNotifierItem", "zentrova"]);
});

test("the menu's items, with dbusmenu's defaults and without mnemonic marks", async () => {
  const menu = await session.trayItem(item.busName).menu();
  const { revision } = await menu.layout();
  assert.equal(revision, 7);
  const items = await menu.items();
  assert.deepEqual(items.map((i) => [i.id, i.text, i.type, i.enabled, i.visible, i.depth]), [
    [1, "Play / Pause", "standard", true, true, 0],
    [2, "Next station", "standard", false, true, 0],
    [3, "", "separator", true, true, 0],
    [4, "More", "standard", true, true, 0],
    [5, "Open_Window", "standard", true, false, 1],
    [6, "Quit", "standard", true, true, 0],
  ]);
  const call = await item.waitForCall("GetLayout");
  assert.deepEqual(call.args, [0, -1, []]);
  assert.equal(plainLabel("__a_b"), "_ab");
});

test("a click on a menu item sends AboutToShow and the clicked event with its id", async () => {
  const menu = await session.trayItem(item.busName).menu();
  const before = item.mark();
  await menu.click("Quit", { timestamp: 1234 });
  await menu.click("_Play / Pause");
  await menu.click(5);
  const calls = await item.waitForCalls(6, { after: before, where: (c) => c.member !== "GetLayout" });
  assert.deepEqual(calls.map((c) => [c.member, c.args]), [
    ["AboutToShow", [0]], ["Event", [6, "clicked", 0, 1234]],
    ["AboutToShow", [0]], ["Event", [1, "clicked", 0, calls[3].args[3]]],
    ["AboutToShow", [0]], ["Event", [5, "clicked", 0, calls[5].args[3]]],
  ]);
  await assert.rejects(menu.click("Missing"), /no menu item "Missing"; the menu has "Play \/ Pause", "Next station"/);
});

test("left click, middle click and context menu reach the item with their point", async () => {
  const tray = session.trayItem(item.busName);
  const before = item.mark();
  await tray.activate(640, 12);
  await tray.secondaryActivate(1, 2);
  await tray.contextMenu(-5, 7);
  assert.deepEqual((await item.waitForCalls(3, { after: before })).map((c) => [c.member, c.args]), [
    ["Activate", [640, 12]], ["SecondaryActivate", [1, 2]], ["ContextMenu", [-5, 7]],
  ]);
});
