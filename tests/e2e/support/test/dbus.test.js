"use strict";
// The bus readers against a scripted peer on the session's private bus: properties of every
// shape, method calls both ways, and the names on the bus.
const assert = require("node:assert/strict");
const path = require("node:path");
const { before, after, test } = require("node:test");
const { startSession, gv, until } = require("..");
const { TABLE } = require("./gvariant-table");

const TYPES = "org.zentrova.Types";
const XML = path.join(__dirname, "fixtures", `${TYPES}.xml`);

let session;
let peer;
before(async () => {
  session = await startSession({ display: false, audio: false });
  peer = await session.startPeer({
    name: "org.zentrova.TypesPeer",
    xml: [XML],
    objects: [{ path: "/types", interfaces: [TYPES], replies: { [TYPES]: { Echo: gv.raw("('pong', uint32 2)") } } }],
  });
});
after(() => session.stop());

test("getProperty reads each shape as gdbus prints it", async () => {
  for (const { property, set, value } of TABLE) {
    await peer.setProperty("/types", TYPES, property, set);
    assert.deepEqual(await session.bus.getProperty(peer.busName, "/types", TYPES, property), value, `${property} = ${set.text}`);
  }
});

test("getAll reads every property, setProperty writes one through the bus", async () => {
  await peer.setProperty("/types", TYPES, "S", "before");
  await peer.setProperty("/types", TYPES, "U", 7);
  await session.bus.setProperty(peer.busName, "/types", TYPES, "D", gv.double(2.5));
  await session.bus.setProperty(peer.busName, "/types", TYPES, "Asv", { title: "it's", count: 3, list: ["a"] });
  const all = await session.bus.getAll(peer.busName, "/types", TYPES);
  assert.equal(all.S, "before");
  assert.equal(all.U, 7);
  assert.equal(all.D, 2.5);
  assert.deepEqual(all.Asv, { title: "it's", count: 3, list: ["a"] });
  const set = await until("the peer to record both", () => {
    const names = peer.events("set").map((e) => e.property);
    return names.length >= 2 ? names : null;
  });
  assert.deepEqual(set.slice(-2), ["D", "Asv"]);
});

test("callMethod sends typed arguments and reads the reply; the peer records the call", async () => {
  const reply = await session.bus.callMethod(peer.busName, "/types", TYPES, "Echo", ["ping 'quoted'", gv.uint32(4000000000)]);
  assert.deepEqual(reply, ["pong", 2]);
  const call = await peer.waitForCall("Echo");
  assert.deepEqual(call.args, ["ping 'quoted'", 4000000000]);
  assert.equal(call.interface, TYPES);
  assert.equal(call.path, "/types");
  await assert.rejects(session.bus.callMethod(peer.busName, "/types", TYPES, "Missing"), /Missing|UnknownMethod/);
});

test("the peer refuses script lines it cannot apply", async () => {
  await assert.rejects(peer.setProperty("/types", TYPES, "U", "not a number"), /refused/);
  await assert.rejects(peer.setProperty("/nowhere", TYPES, "U", 1), /no property/);
  await assert.rejects(peer.send("nonsense"), /cannot read the line/);
});

test("names: listed, owned, waited for, and gone with their owner", async () => {
  const names = await session.bus.listNames();
  assert.ok(names.includes("org.zentrova.TypesPeer") && names.includes(peer.uniqueName));
  assert.equal(await session.bus.nameOwner("org.zentrova.TypesPeer"), peer.uniqueName);
  assert.equal(await session.bus.nameOwner("org.zentrova.Nobody"), null);

  const late = session.startPeer({ name: "org.zentrova.Late" });
  assert.equal(await session.bus.waitForName(/^org\.zentrova\.La/), "org.zentrova.Late");
  await (await late).stop();
  await session.bus.waitForNameGone("org.zentrova.Late");
  await assert.rejects(session.bus.waitForName("org.zentrova.Never", 300), /timed out after 300 ms waiting for the bus name/);
});

test("a second peer cannot take a name that is owned", async () => {
  await assert.rejects(session.startPeer({ name: "org.zentrova.TypesPeer" }), /could not own the name/);
});

test("a monitor shows the signals that a peer emits", async () => {
  const monitor = await session.bus.monitor(peer.busName);
  await peer.setProperty("/types", TYPES, "S", "changed");
  await monitor.waitForLine(/PropertiesChanged \('org\.zentrova\.Types', \{'S': <'changed'>\}/);
  await monitor.stop();
});

test("introspection lists the interface the peer serves", async () => {
  assert.match(await session.bus.introspect(peer.busName, "/types"), /<interface name="org\.zentrova\.Types">/);
});
