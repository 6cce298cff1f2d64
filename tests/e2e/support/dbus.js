"use strict";
// The session bus of a session and the readers that `gdbus` gives: properties, method calls,
// the names on the bus.
//
// The bus has no service folders, so nothing is started on demand (no accessibility bus, no
// dconf, no gvfs): whatever runs on it was started by the test, and ends with the session.
const fs = require("node:fs");
const path = require("node:path");
const { until } = require("./exec");
const { parse, format, gv } = require("./gvariant");

function busConfig(socket) {
  return `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;
}

// The address is fixed before the daemon starts, so the other parts of the session can start
// beside it.
function busAddress(runtimeDir) {
  return `unix:path=${path.join(runtimeDir, "bus")}`;
}

async function startBus(session) {
  const socket = path.join(session.dirs.runtime, "bus");
  const config = path.join(session.dirs.root, "bus.conf");
  fs.writeFileSync(config, busConfig(socket));
  const daemon = session.spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], { name: "dbus-daemon" });
  await daemon.waitForLine(/^unix:path=/, 10000, { stream: "stdout" });
  return daemon;
}

class Bus {
  constructor(session) {
    this.session = session;
  }

  // Calls `interface.method` and resolves with the parsed reply tuple (an array).
  async call(dest, objectPath, iface, method, args = [], { timeoutSec = 10 } = {}) {
    const out = await this.session.check("gdbus", [
      "call", "--session", "--timeout", String(timeoutSec), "--dest", dest, "--object-path", objectPath,
      "--method", `${iface}.${method}`, ...args.map(format),
    ]);
    return parse(out.trim() || "()");
  }

  async getProperty(dest, objectPath, iface, name) {
    const [value] = await this.call(dest, objectPath, "org.freedesktop.DBus.Properties", "Get", [iface, name]);
    return value;
  }

  async getAll(dest, objectPath, iface) {
    const [values] = await this.call(dest, objectPath, "org.freedesktop.DBus.Properties", "GetAll", [iface]);
    return values;
  }

  // `value` is a typed value (gv.*), as gdbus must know the property's type.
  async setProperty(dest, objectPath, iface, name, value) {
    await this.call(dest, objectPath, "org.freedesktop.DBus.Properties", "Set", [iface, name, gv.variant(value)]);
  }

  async introspect(dest, objectPath) {
    const [xml] = await this.call(dest, objectPath, "org.freedesktop.DBus.Introspectable", "Introspect");
    return xml;
  }

  async listNames() {
    const [names] = await this.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames");
    return names;
  }

  // The unique name that owns `name`, or null.
  async nameOwner(name) {
    const { code, stdout } = await this.session.run("gdbus", [
      "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.GetNameOwner", name,
    ]);
    return code === 0 ? parse(stdout.trim())[0] : null;
  }

  // Resolves with the first name on the bus that equals `name` or matches the regex.
  async waitForName(name, timeoutMs = 10000) {
    const matches = (n) => (name instanceof RegExp ? name.test(n) : n === name);
    return until(`the bus name ${name}`, async () => (await this.listNames()).find(matches), { timeoutMs, intervalMs: 100 });
  }

  async waitForNameGone(name, timeoutMs = 10000) {
    return until(`the bus name ${name} to go`, async () => (await this.nameOwner(name)) === null, { timeoutMs, intervalMs: 100 });
  }

  // `gdbus monitor` of one destination as a started program, to wait for the signals it
  // prints. Resolves once the bus delivers them to it (its match rule is in place).
  async monitor(dest, timeoutMs = 10000) {
    const owner = dest.startsWith(":") ? dest : await this.waitForOwner(dest, timeoutMs);
    const program = this.session.spawn("gdbus", ["monitor", "--session", "--dest", dest], { name: `gdbus monitor ${dest}` });
    const rule = `type='signal',sender='${owner}'`;
    await until(`gdbus monitor to subscribe to ${dest}`, async () => {
      if (!program.running) throw program.failure("ended");
      const [rules] = await this.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Debug.Stats", "GetAllMatchRules");
      return Object.values(rules).some((list) => list.includes(rule));
    }, { timeoutMs });
    return program;
  }

  async waitForOwner(name, timeoutMs) {
    return until(`an owner of ${name}`, () => this.nameOwner(name), { timeoutMs, intervalMs: 100 });
  }
}

Bus.prototype.callMethod = Bus.prototype.call;

module.exports = { startBus, busAddress, Bus };
