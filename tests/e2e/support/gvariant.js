"use strict";
// GVariant text, as `gdbus call` prints results and reads arguments: a parser into plain
// JavaScript values and a formatter for typed arguments.
//
// Parsed values: strings, object paths and signatures as strings; numbers as numbers (64-bit
// values outside the safe range as BigInt); booleans; arrays and tuples as arrays; byte arrays
// as Buffers; dictionaries as objects; variants and maybes as their contents (nothing = null).

const TYPE_KEYWORDS = new Set([
  "boolean", "byte", "int16", "uint16", "int32", "uint32", "int64", "uint64", "handle", "double",
  "string", "objectpath", "signature",
]);
const SIMPLE_ESCAPES = { n: "\n", t: "\t", r: "\r", b: "\b", f: "\f", v: "\v", a: "\x07" };

class Parser {
  constructor(text) {
    this.text = text;
    this.pos = 0;
  }

  fail(what) {
    const near = this.text.slice(this.pos, this.pos + 30);
    throw new Error(`GVariant text: ${what} at offset ${this.pos} near ${JSON.stringify(near)}`);
  }

  skipSpace() {
    while (this.pos < this.text.length && /\s/.test(this.text[this.pos])) this.pos++;
  }

  peek() {
    this.skipSpace();
    return this.text[this.pos];
  }

  expect(ch) {
    if (this.peek() !== ch) this.fail(`expected '${ch}'`);
    this.pos++;
  }

  word() {
    this.skipSpace();
    const m = /^[A-Za-z_][A-Za-z0-9_]*/.exec(this.text.slice(this.pos));
    return m ? m[0] : null;
  }

  // A type after '@': one complete type, kept so that empty arrays get their JS shape.
  type() {
    const start = this.pos;
    const one = () => {
      const ch = this.text[this.pos++];
      if (ch === "a" || ch === "m") return one();
      if (ch === "(") {
        while (this.text[this.pos] !== ")") {
          if (this.pos >= this.text.length) this.fail("unterminated tuple type");
          one();
        }
        this.pos++;
      } else if (ch === "{") {
        one();
        one();
        if (this.text[this.pos++] !== "}") this.fail("bad dictionary entry type");
      } else if (!ch || !"bynqiuxthdsogvr*?".includes(ch)) {
        this.pos--;
        this.fail("bad type");
      }
    };
    one();
    return this.text.slice(start, this.pos);
  }

  value(type) {
    const ch = this.peek();
    if (ch === undefined) this.fail("unexpected end");
    if (ch === "@") {
      this.pos++;
      const annotated = this.type();
      return this.value(annotated);
    }
    if (ch === "<") {
      this.pos++;
      const inner = this.value();
      this.expect(">");
      return inner;
    }
    if (ch === "[") return this.array(type);
    if (ch === "(") return this.tuple();
    if (ch === "{") return this.dict();
    if (ch === "'" || ch === '"') return this.string();
    if (ch === "b" && (this.text[this.pos + 1] === "'" || this.text[this.pos + 1] === '"')) {
      this.pos++;
      return Buffer.from(this.string(true), "latin1");
    }
    const word = this.word();
    if (word === "true" || word === "false") {
      this.pos += word.length;
      return word === "true";
    }
    if (word === "nothing") {
      this.pos += word.length;
      return null;
    }
    if (word === "just") {
      this.pos += word.length;
      return this.value();
    }
    if (word === "inf" || word === "nan") return this.number();
    if (word && TYPE_KEYWORDS.has(word)) {
      this.pos += word.length;
      const inner = this.value();
      if (word === "byte") this.lastWasByte = true;
      return inner;
    }
    return this.number();
  }

  number() {
    this.skipSpace();
    const m = /^[-+]?(0x[0-9a-fA-F]+|inf|nan|(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)/.exec(this.text.slice(this.pos));
    if (!m) this.fail("expected a value");
    this.pos += m[0].length;
    const text = m[0];
    if (/inf$/.test(text)) return text.startsWith("-") ? -Infinity : Infinity;
    if (/nan$/.test(text)) return NaN;
    if (/^[-+]?0x/.test(text)) return Number.parseInt(text, 16);
    if (/^[-+]?\d+$/.test(text)) {
      const n = Number(text);
      return Number.isSafeInteger(n) ? n : BigInt(text);
    }
    return Number(text);
  }

  string(bytes = false) {
    const quote = this.text[this.pos++];
    let out = "";
    for (;;) {
      if (this.pos >= this.text.length) this.fail("unterminated string");
      const ch = this.text[this.pos++];
      if (ch === quote) return out;
      if (ch !== "\\") {
        out += ch;
        continue;
      }
      const e = this.text[this.pos++];
      if (e === "u" || e === "U") {
        const len = e === "u" ? 4 : 8;
        out += String.fromCodePoint(Number.parseInt(this.text.slice(this.pos, this.pos + len), 16));
        this.pos += len;
      } else if (bytes && /[0-7]/.test(e)) {
        const m = /^[0-7]{1,3}/.exec(this.text.slice(this.pos - 1));
        out += String.fromCharCode(Number.parseInt(m[0], 8));
        this.pos += m[0].length - 1;
      } else {
        out += SIMPLE_ESCAPES[e] ?? e;
      }
    }
  }

  // Items separated by commas up to `close`; a tuple may end with a lone comma.
  items(close) {
    const out = [];
    while (this.peek() !== close) {
      out.push(this.value());
      if (this.peek() === ",") this.pos++;
      else if (this.peek() !== close) this.fail(`expected ',' or '${close}'`);
    }
    this.pos++;
    return out;
  }

  array(type) {
    this.pos++;
    this.lastWasByte = false;
    const first = this.peek() === "]" ? null : this.value();
    const isBytes = (typeof first === "number" && this.lastWasByte) || Boolean(type && type.startsWith("ay"));
    const out = first === null ? [] : [first];
    if (first !== null) {
      if (this.peek() === ",") this.pos++;
      out.push(...this.items("]"));
    } else {
      this.pos++;
    }
    return isBytes ? Buffer.from(out) : out;
  }

  tuple() {
    this.pos++;
    return this.items(")");
  }

  // A dictionary `{k: v, …}` becomes an object; a lone entry `{k, v}` a pair.
  dict() {
    this.pos++;
    const out = {};
    if (this.peek() === "}") {
      this.pos++;
      return out;
    }
    const key = this.value();
    if (this.peek() === ",") {
      this.pos++;
      const value = this.value();
      this.expect("}");
      return [key, value];
    }
    this.expect(":");
    out[String(key)] = this.value();
    while (this.peek() === ",") {
      this.pos++;
      const k = this.value();
      this.expect(":");
      out[String(k)] = this.value();
    }
    this.expect("}");
    return out;
  }
}

function parse(text) {
  const parser = new Parser(String(text));
  const value = parser.value();
  if (parser.peek() !== undefined) parser.fail("trailing text");
  return value;
}

// Typed values for arguments; plain JS values format as their natural GVariant.
class Typed {
  constructor(text) {
    this.text = text;
  }
}

function quote(s) {
  return `'${String(s).replace(/[\\']/g, (c) => `\\${c}`).replace(/\n/g, "\\n").replace(/\t/g, "\\t")}'`;
}

function format(value) {
  if (value instanceof Typed) return value.text;
  if (typeof value === "string") return quote(value);
  if (typeof value === "boolean") return value ? "true" : "false";
  if (typeof value === "bigint") return `int64 ${value}`;
  // Bare numbers take the type that the reader expects (int32 or double where it expects none).
  if (typeof value === "number") return String(value);
  if (Buffer.isBuffer(value)) return value.length ? `[byte ${[...value].map((b) => `0x${b.toString(16)}`).join(", ")}]` : "@ay []";
  if (Array.isArray(value)) {
    if (!value.length) throw new Error("an empty array needs a type: gv.array(type, [])");
    return `[${value.map(format).join(", ")}]`;
  }
  if (value && typeof value === "object") {
    const entries = Object.entries(value);
    if (!entries.length) return "@a{sv} {}";
    return `{${entries.map(([k, v]) => `${quote(k)}: <${format(v)}>`).join(", ")}}`;
  }
  throw new Error(`cannot format ${String(value)} as GVariant`);
}

const numeric = (kind) => (n) => new Typed(`${kind} ${n}`);
const gv = {
  raw: (text) => new Typed(text),
  byte: numeric("byte"),
  int16: numeric("int16"),
  uint16: numeric("uint16"),
  int32: numeric("int32"),
  uint32: numeric("uint32"),
  int64: numeric("int64"),
  uint64: numeric("uint64"),
  double: numeric("double"),
  string: (s) => new Typed(quote(s)),
  objectPath: (p) => new Typed(`objectpath ${quote(p)}`),
  signature: (s) => new Typed(`signature ${quote(s)}`),
  boolean: (b) => new Typed(b ? "true" : "false"),
  variant: (v) => new Typed(`<${format(v)}>`),
  array: (type, items) => new Typed(items.length ? `[${items.map(format).join(", ")}]` : `@a${type} []`),
  tuple: (...items) => new Typed(items.length === 1 ? `(${format(items[0])},)` : `(${items.map(format).join(", ")})`),
  // A dictionary with typed values as they stand (plain objects wrap values in variants).
  dict: (type, object) => {
    const entries = Object.entries(object);
    return new Typed(entries.length ? `{${entries.map(([k, v]) => `${quote(k)}: ${format(v)}`).join(", ")}}` : `@a{${type}} {}`);
  },
};

module.exports = { parse, format, gv, Typed };
