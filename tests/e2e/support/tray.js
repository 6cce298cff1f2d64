"use strict";
// The tray as a desktop's tray host sees it: a StatusNotifierItem's properties and clicks, and
// its dbusmenu menu (layout, and a click on an item).
const { gv } = require("./gvariant");

const ITEM = "org.kde.StatusNotifierItem";
const MENU = "com.canonical.dbusmenu";

// Defaults that dbusmenu leaves out of a layout.
const ITEM_DEFAULTS = { type: "standard", label: "", enabled: true, visible: true };

// A label without its mnemonic marks: "_Play" → "Play", "A__B" → "A_B".
function plainLabel(label) {
  return label.replace(/_(_?)/g, (_, second) => second);
}

class TrayMenu {
  constructor(bus, busName, path) {
    this.bus = bus;
    this.busName = busName;
    this.path = path;
  }

  call(method, args) {
    return this.bus.call(this.busName, this.path, MENU, method, args);
  }

  // The whole menu as a tree: { id, properties, children }, properties with their defaults.
  async layout() {
    const [revision, root] = await this.call("GetLayout", [gv.int32(0), gv.int32(-1), gv.array("s", [])]);
    const node = ([id, properties, children]) => ({
      id,
      properties: { ...ITEM_DEFAULTS, ...properties },
      children: children.map(node),
    });
    return { revision, root: node(root) };
  }

  // The entries below the root, depth first: { id, label, text, type, enabled, visible,
  // toggleState, depth, properties }, `text` being the label without mnemonic marks.
  async items() {
    const { root } = await this.layout();
    const out = [];
    const walk = (node, depth) => {
      for (const child of node.children) {
        const p = child.properties;
        out.push({
          id: child.id, label: p.label, text: plainLabel(p.label), type: p.type, enabled: p.enabled,
          visible: p.visible, toggleState: p["toggle-state"], depth, properties: p,
        });
        walk(child, depth + 1);
      }
    };
    walk(root, 0);
    return out;
  }

  // The item with this id, or whose label (with or without mnemonic marks) is `which`.
  async find(which) {
    const items = await this.items();
    const found = items.find((i) => (typeof which === "number" ? i.id === which : i.label === which || i.text === which));
    if (!found) {
      throw new Error(`no menu item ${JSON.stringify(which)}; the menu has ${items.map((i) => JSON.stringify(i.text)).join(", ")}`);
    }
    return found;
  }

  // As a tray host does on a click: AboutToShow on the root, then the "clicked" event.
  async click(which, { timestamp = Math.floor(Date.now() / 1000) % 2 ** 31 } = {}) {
    const item = await this.find(which);
    await this.call("AboutToShow", [gv.int32(0)]);
    await this.call("Event", [gv.int32(item.id), gv.string("clicked"), gv.variant(gv.int32(0)), gv.uint32(timestamp)]);
    return item;
  }
}

class TrayItem {
  constructor(bus, busName, path = "/StatusNotifierItem") {
    this.bus = bus;
    this.busName = busName;
    this.path = path;
  }

  property(name) {
    return this.bus.getProperty(this.busName, this.path, ITEM, name);
  }

  properties() {
    return this.bus.getAll(this.busName, this.path, ITEM);
  }

  id() {
    return this.property("Id");
  }

  title() {
    return this.property("Title");
  }

  status() {
    return this.property("Status");
  }

  iconName() {
    return this.property("IconName");
  }

  // [{ width, height, data }], data being ARGB32 in network byte order.
  async iconPixmaps() {
    return (await this.property("IconPixmap")).map(pixmap);
  }

  // { iconName, icons, title, description }.
  async toolTip() {
    const [iconName, icons, title, description] = await this.property("ToolTip");
    return { iconName, icons: icons.map(pixmap), title, description };
  }

  async menuPath() {
    return this.property("Menu");
  }

  async menu() {
    return new TrayMenu(this.bus, this.busName, await this.menuPath());
  }

  // A left click on the icon at (x, y) on the screen.
  async activate(x = 0, y = 0) {
    await this.bus.call(this.busName, this.path, ITEM, "Activate", [gv.int32(x), gv.int32(y)]);
  }

  async secondaryActivate(x = 0, y = 0) {
    await this.bus.call(this.busName, this.path, ITEM, "SecondaryActivate", [gv.int32(x), gv.int32(y)]);
  }

  async contextMenu(x = 0, y = 0) {
    await this.bus.call(this.busName, this.path, ITEM, "ContextMenu", [gv.int32(x), gv.int32(y)]);
  }
}

function pixmap([width, height, data]) {
  return { width, height, data };
}

// The item that registered with a watcher (waiting for the registration).
async function trayItemFrom(bus, watcher, timeoutMs = 10000) {
  const { busName, path } = await watcher.waitForRegistration(timeoutMs);
  return new TrayItem(bus, busName, path);
}

module.exports = { TrayItem, TrayMenu, trayItemFrom, plainLabel };
