"use strict";
// What `gdbus call … Properties.Get` printed for properties of each shape (captured from a
// real gdbus on a real bus), what the toolkit must read from it, and the value that set the
// property, so the table can be checked again on a live bus.
const { gv } = require("../gvariant");

const bytes = (...b) => Buffer.from(b);

// [property, value set (GVariant text), gdbus output, parsed value]
const TABLE = [
  ["S", "'plain'", "(<'plain'>,)", "plain"],
  ["S", `"it's"`, `(<"it's">,)`, "it's"],
  ["S", `'say "hi"'`, `(<'say "hi"'>,)`, 'say "hi"'],
  ["S", `"both ' and \\""`, `(<"both ' and \\"">,)`, `both ' and "`],
  ["S", "'tab\\tnew\\nline ü € 😀 \\u0001'", "(<'tab\\tnew\\nline ü € 😀 \\u0001'>,)", "tab\tnew\nline ü € 😀 \u0001"],
  ["S", "''", "(<''>,)", ""],
  ["I", "-42", "(<-42>,)", -42],
  ["I", "2147483647", "(<2147483647>,)", 2147483647],
  ["U", "4294967295", "(<uint32 4294967295>,)", 4294967295],
  ["X", "-1152921504606846976", "(<int64 -1152921504606846976>,)", -1152921504606846976n],
  ["X", "12000000", "(<int64 12000000>,)", 12000000],
  ["T", "18446744073709551615", "(<uint64 18446744073709551615>,)", 18446744073709551615n],
  ["Y", "255", "(<byte 0xff>,)", 255],
  ["Y", "0x41", "(<byte 0x41>,)", 65],
  ["N", "-3", "(<int16 -3>,)", -3],
  ["Q", "65535", "(<uint16 65535>,)", 65535],
  ["D", "0.5", "(<0.5>,)", 0.5],
  ["D", "1.0", "(<1.0>,)", 1],
  ["D", "-2.5e-10", "(<-2.5000000000000002e-10>,)", -2.5e-10],
  ["D", "1e300", "(<1.0000000000000001e+300>,)", 1e300],
  ["B", "true", "(<true>,)", true],
  ["B", "false", "(<false>,)", false],
  ["O", "objectpath '/MenuBar'", "(<objectpath '/MenuBar'>,)", "/MenuBar"],
  ["G", "signature 'a{sv}'", "(<signature 'a{sv}'>,)", "a{sv}"],
  ["V", "<<int32 7>>", "(<<<7>>>,)", 7],
  ["V", "<['x']>", "(<<['x']>>,)", ["x"]],
  ["As", "@as []", "(<@as []>,)", []],
  ["As", "['a', 'b c']", "(<['a', 'b c']>,)", ["a", "b c"]],
  ["Ai", "[1, -2, 3]", "(<[1, -2, 3]>,)", [1, -2, 3]],
  ["Ay", "b'abc'", "(<b'abc'>,)", Buffer.from("abc")],
  ["Ay", "[byte 0x00, 0xff, 0x10]", "(<[byte 0x00, 0xff, 0x10]>,)", bytes(0, 255, 16)],
  ["Ay", "@ay []", "(<@ay []>,)", Buffer.alloc(0)],
  ["Aay", "[b'ab', b'c']", "(<[b'ab', b'c']>,)", [Buffer.from("ab"), Buffer.from("c")]],
  ["Asv", "@a{sv} {}", "(<@a{sv} {}>,)", {}],
  ["Asv", "{'title': <'Song'>, 'n': <uint32 3>, 'nested': <{'k': <[1, 2]>}>}",
    "(<{'title': <'Song'>, 'n': <uint32 3>, 'nested': <{'k': <[1, 2]>}>}>,)", { title: "Song", n: 3, nested: { k: [1, 2] } }],
  ["Ass", "{'a': 'b'}", "(<{'a': 'b'}>,)", { a: "b" }],
  ["Ais", "{1: 'one', 2: 'two'}", "(<{1: 'one', 2: 'two'}>,)", { 1: "one", 2: "two" }],
  ["Tuple", "(1, 'x', true)", "(<(1, 'x', true)>,)", [1, "x", true]],
  ["Pixmaps", "[(2, 1, [byte 0xff, 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00])]",
    "(<[(2, 1, [byte 0xff, 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00])]>,)", [[2, 1, bytes(255, 0, 0, 255, 255, 255, 0, 0)]]],
  ["Pixmaps", "@a(iiay) []", "(<@a(iiay) []>,)", []],
  ["ToolTip", "('icon', @a(iiay) [], 'ZENTROVA Radio', 'Artist – Title')",
    "(<('icon', @a(iiay) [], 'ZENTROVA Radio', 'Artist – Title')>,)", ["icon", [], "ZENTROVA Radio", "Artist – Title"]],
  ["Layout", "(0, {'children-display': <'submenu'>}, [<(1, {'label': <'_Play'>}, @av [])>, <(2, {'type': <'separator'>}, @av [])>])",
    "(<(0, {'children-display': <'submenu'>}, [<(1, {'label': <'_Play'>}, @av [])>, <(2, {'type': <'separator'>}, @av [])>])>,)",
    [0, { "children-display": "submenu" }, [[1, { label: "_Play" }, []], [2, { type: "separator" }, []]]]],
].map(([property, set, printed, value]) => ({ property, set: gv.raw(set), printed, value }));

// Replies of other calls, as gdbus printed them.
const REPLIES = [
  ["(['org.freedesktop.DBus', ':1.0'],)", [["org.freedesktop.DBus", ":1.0"]]],
  ["({'ProcessID': <uint32 27639>, 'UnixUserID': <uint32 0>},)", [{ ProcessID: 27639, UnixUserID: 0 }]],
  ["(<['ActivatableServicesChanged', 'HeaderFiltering']>,)", [["ActivatableServicesChanged", "HeaderFiltering"]]],
  ["('x', uint32 3)", ["x", 3]],
  ["()", []],
];

module.exports = { TABLE, REPLIES };
