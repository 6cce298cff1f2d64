"use strict";
// Counterparts on a session's bus, served by the zr-dbus-peer helper: objects scripted from
// introspection XML with property values and replies, every call recorded, and a fake
// org.kde.StatusNotifierWatcher that the program's tray registers with.
//
// The helper is C with GIO rather than a D-Bus client written in Node: GIO already does the
// authentication, marshalling and introspection right, and the helper stays a small script
// reader.
const fs = require("node:fs");
const path = require("node:path");
const { until } = require("./exec");
const { parse, format, gv } = require("./gvariant");
const { dbusPeerPath } = require("./paths");

const XML_DIR = path.join(__dirname, "dbus");

// Interface XML shipped in dbus/ by name ("org.mpris.MediaPlayer2"), or a file path.
function xmlFile(name) {
  return name.includes("/") ? name : path.join(XML_DIR, `${name}.xml`);
}

class Peer {
  constructor(session, program, ready) {
    this.session = session;
    this.program = program;
    this.uniqueName = ready.unique_name;
    this.busName = ready.name || ready.unique_name;
  }

  events(kind) {
    return this.program.lines
      .filter((l) => l.stream === "stdout" && l.text.startsWith("{"))
      .map((l) => JSON.parse(l.text))
      .filter((e) => !kind || e.event === kind);
  }

  // Calls received: { sender, path, interface, member, args } with args parsed.
  get calls() {
    return this.events("call").map((e) => ({ ...e, args: parse(e.args) }));
  }

  // Waits for a call of `member` (and of `interface`, when given) and resolves with it.
  async waitForCall(member, { iface, timeoutMs = 10000 } = {}) {
    return until(`a call of ${member} on ${this.busName}`, () =>
      this.calls.find((c) => c.member === member && (!iface || c.interface === iface)), { timeoutMs });
  }

  // The number of calls so far, for waitForCalls.
  mark() {
    return this.calls.length;
  }

  // Resolves with the calls after `mark` once there are `count` of them (matching `where`).
  async waitForCalls(count, { after = 0, where = () => true, timeoutMs = 10000 } = {}) {
    return until(`${count} calls on ${this.busName}`, () => {
      const calls = this.calls.slice(after).filter(where);
      return calls.length >= count ? calls : null;
    }, { timeoutMs });
  }

  // Sends one script line and waits for the helper to take it.
  async send(line) {
    const after = this.program.mark();
    this.program.child.stdin.write(`${line}\n`);
    const m = await this.program.waitForLine(/^\{"event":"(done|refused)"/, 10000, { after, stream: "stdout" });
    const event = JSON.parse(this.program.lines[m.line].text);
    if (event.event === "refused") throw new Error(`${this.busName} refused "${line}": ${event.message}`);
  }

  async setProperty(objectPath, iface, name, value) {
    return this.send(`property ${objectPath} ${iface} ${name} ${format(value)}`);
  }

  async setReply(objectPath, iface, method, tuple) {
    return this.send(`reply ${objectPath} ${iface} ${method} ${format(tuple)}`);
  }

  async emitSignal(objectPath, iface, member, tuple) {
    return this.send(`signal ${objectPath} ${iface} ${member} ${format(tuple)}`);
  }

  async stop() {
    return this.program.stop();
  }
}

// Values are GVariant text through gv.raw, typed values (gv.*) or plain values.
// objects: [{ path, interfaces: [name], properties: { iface: { Name: value } },
//             replies: { iface: { Method: tuple } } }], values as for setProperty.
async function startPeer(session, { name, objects = [], xml = [] } = {}, Kind = Peer) {
  const lines = [];
  // Interfaces shipped in dbus/ load by themselves; others need their file in `xml`.
  const files = new Set(xml.map(xmlFile));
  for (const object of objects) {
    for (const iface of object.interfaces) if (fs.existsSync(xmlFile(iface))) files.add(xmlFile(iface));
  }
  for (const file of files) lines.push(`xml ${file}`);
  for (const object of objects) {
    for (const iface of object.interfaces) lines.push(`object ${object.path} ${iface}`);
    for (const [iface, props] of Object.entries(object.properties || {})) {
      for (const [prop, value] of Object.entries(props)) lines.push(`property ${object.path} ${iface} ${prop} ${format(value)}`);
    }
    for (const [iface, replies] of Object.entries(object.replies || {})) {
      for (const [method, tuple] of Object.entries(replies)) lines.push(`reply ${object.path} ${iface} ${method} ${format(tuple)}`);
    }
  }
  const script = path.join(session.dirs.root, `peer-${Date.now()}-${Math.random().toString(36).slice(2)}.script`);
  fs.writeFileSync(script, `${lines.join("\n")}\n`);
  const program = session.spawn(dbusPeerPath(), [...(name ? ["--name", name] : []), script], {
    name: `zr-dbus-peer ${name || ""}`.trim(), stdin: "pipe",
  });
  const m = await program.waitForLine(/^\{"event":"(ready|error)"/, 10000, { stream: "stdout" });
  const ready = JSON.parse(program.lines[m.line].text);
  if (ready.event === "error") throw program.failure(ready.message);
  return new Kind(session, program, ready);
}

const WATCHER = "org.kde.StatusNotifierWatcher";
const WATCHER_PATH = "/StatusNotifierWatcher";

const registration = (e) => ({ item: e.item, busName: e.bus_name, path: e.path, sender: e.sender, service: e.service });

class Watcher extends Peer {
  // Items registered so far: { item, busName, path, sender, service }.
  get registrations() {
    return this.events("registered").map(registration);
  }

  // Registrations whose item is still on the bus, in the order they came.
  get current() {
    const items = new Map();
    for (const e of this.events()) {
      if (e.event === "registered") items.set(e.item, registration(e));
      if (e.event === "unregistered") items.delete(e.item);
    }
    return [...items.values()];
  }

  // The first registration still current, waiting for one.
  async waitForRegistration(timeoutMs = 10000) {
    return until("a StatusNotifierItem registration", () => this.current[0], { timeoutMs });
  }

  // The watcher's RegisteredStatusNotifierItems, read over the bus.
  async items() {
    return this.session.bus.getProperty(WATCHER, WATCHER_PATH, WATCHER, "RegisteredStatusNotifierItems");
  }
}

async function startWatcher(session) {
  return startPeer(session, {
    name: WATCHER,
    objects: [{
      path: WATCHER_PATH,
      interfaces: [WATCHER],
      properties: { [WATCHER]: { IsStatusNotifierHostRegistered: true, ProtocolVersion: 0, RegisteredStatusNotifierItems: gv.array("s", []) } },
    }],
  }, Watcher);
}

module.exports = { startPeer, startWatcher, Peer, Watcher };
