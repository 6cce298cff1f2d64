"use strict";
// GVariant text: gdbus's real outputs read into JS values, and arguments written so that
// GLib's own parser (through the peer and gdbus) reads them back as meant.
const assert = require("node:assert/strict");
const { test } = require("node:test");
const { parse, format, gv } = require("../gvariant");
const { TABLE, REPLIES } = require("./gvariant-table");

test("gdbus's printed properties read as JS values", () => {
  for (const { property, printed, value } of TABLE) {
    assert.deepEqual(parse(printed), [value], `${property}: ${printed}`);
  }
});

test("gdbus's printed replies read as JS values", () => {
  for (const [printed, value] of REPLIES) assert.deepEqual(parse(printed), value, printed);
});

test("byte arrays become Buffers, other arrays stay arrays", () => {
  assert.ok(Buffer.isBuffer(parse("[byte 0x01, 0x02]")));
  assert.ok(Buffer.isBuffer(parse("@ay []")));
  assert.ok(!Buffer.isBuffer(parse("[1, 2]")));
  const nested = parse("[[byte 0x01], [byte 0x02, 0x03]]");
  assert.ok(Array.isArray(nested) && !Buffer.isBuffer(nested));
  assert.deepEqual(nested, [Buffer.from([1]), Buffer.from([2, 3])]);
  assert.deepEqual(parse("b'a\\001\\377'"), Buffer.from([0x61, 1, 255]));
});

test("maybes, lone dictionary entries, infinities and odd spacing", () => {
  assert.equal(parse("@mi nothing"), null);
  assert.equal(parse("just 5"), 5);
  assert.deepEqual(parse("{'k', <1>}"), ["k", 1]);
  assert.equal(parse("-inf"), -Infinity);
  assert.ok(Number.isNaN(parse("nan")));
  assert.deepEqual(parse("  ( 1 ,\t'a' , [ ] )  "), [1, "a", []]);
  assert.equal(parse("handle 3"), 3);
});

test("malformed text is refused with its place", () => {
  assert.throws(() => parse("(1, 2"), /expected ',' or '\)'/);
  assert.throws(() => parse("'open"), /unterminated string/);
  assert.throws(() => parse("(1,) x"), /trailing text at offset 5/);
  assert.throws(() => parse("{'a': }"), /expected a value/);
  assert.throws(() => parse("@z 1"), /bad type/);
});

test("arguments are written as GVariant text", () => {
  assert.equal(format("it's"), "'it\\'s'");
  assert.equal(format(7), "7");
  assert.equal(format(0.25), "0.25");
  assert.equal(format(true), "true");
  assert.equal(format(["a", "b"]), "['a', 'b']");
  assert.equal(format({ a: 1, b: "x" }), "{'a': <1>, 'b': <'x'>}");
  assert.equal(format({}), "@a{sv} {}");
  assert.equal(format(Buffer.from([1, 255])), "[byte 0x1, 0xff]");
  assert.equal(format(gv.array("s", [])), "@as []");
  assert.equal(format(gv.tuple(gv.int32(1))), "(int32 1,)");
  assert.equal(format(gv.variant(gv.uint32(5))), "<uint32 5>");
  assert.equal(format(gv.dict("ss", { k: "v" })), "{'k': 'v'}");
  assert.equal(format(gv.objectPath("/a")), "objectpath '/a'");
  assert.throws(() => format([]), /needs a type/);
});

test("what format writes, parse reads back", () => {
  const values = ["x'y\\z\n", 42, -1.5, false, ["a"], { k: [1, 2], s: "t" }, Buffer.from([0, 9])];
  for (const value of values) assert.deepEqual(parse(format(value)), value);
});
