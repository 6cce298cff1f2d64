"use strict";
// The band text sanitiser, as the band sheet and the cover's info overlay use it.
const test = require("node:test");
const assert = require("node:assert/strict");
const { appPage } = require("./app-page");

const LINK = 'target="_blank" rel="noopener"';

// Input, and the markup of the fragment it gives.
const CASES = [
  ["allowed tags stay", "<h3>Bio</h3><p>A <b>b</b> <strong>s</strong> <i>i</i> <em>e</em><br>x</p><hr>",
    "<h3>Bio</h3><p>A <b>b</b> <strong>s</strong> <i>i</i> <em>e</em><br>x</p><hr>"],
  ["a script shows its code as text", "<p>Hi</p><script>alert('x')</script>", "<p>Hi</p>alert('x')"],
  ["event attributes go", '<p onclick="steal()" onmouseover="x()">click</p>', "<p>click</p>"],
  ["style, class and id go", '<p style="position:fixed" class="c" id="i">s</p>', "<p>s</p>"],
  ["an https link keeps its address and opens in a new window", '<a href="https://band.example/">Web</a>',
    `<a href="https://band.example/" ${LINK}>Web</a>`],
  ["a javascript: link loses its address", '<a href="javascript:alert(1)">x</a>', `<a ${LINK}>x</a>`],
  ["an http link loses its address", '<a href="http://band.example/">plain</a>', `<a ${LINK}>plain</a>`],
  ["the scheme is compared case-sensitively", '<a href="HTTPS://band.example/">loud</a>', `<a ${LINK}>loud</a>`],
  ["a link without address still opens in a new window", '<a target="_self" name="n">anchor</a>', `<a ${LINK}>anchor</a>`],
  ["a link's other attributes go", '<a href="https://b.example/" onclick="x()" ping="https://t/">t</a>',
    `<a href="https://b.example/" ${LINK}>t</a>`],
  ["nested disallowed tags keep their text", "<div><span>one <u>two</u></span> <table><tr><td>three</td></tr></table></div>",
    "one two three"],
  ["allowed inside disallowed inside allowed", "<p><span><b>bold</b> <font color=red>red</font></span></p>",
    "<p><b>bold</b> red</p>"],
  ["pictures, frames and forms vanish, their text stays", '<img src=x onerror=alert(1)><iframe src="https://x/"></iframe><form><button>go</button></form>',
    "go"],
  ["comments go", "<p>a<!-- secret -->b</p>", "<p>ab</p>"],
  ["svg with its own link is unwrapped", '<svg><a href="https://x/"><text>svg text</text></a></svg>', "svg text"],
  ["a style element shows as text", "<style>body{display:none}</style>", "body{display:none}"],
  ["an early closing div drops what follows", "kept</div><p>dropped</p>", "kept"],
  ["plain text", "Tom & Jerry <3", "Tom &amp; Jerry &lt;3"],
  ["empty", "", ""],
];

test("sanitizeInfoHTML keeps a few text tags and the text of everything else", () => {
  const page = appPage();
  const sanitize = page.eval("sanitizeInfoHTML");
  const holder = page.document.createElement("div");
  for (const [name, input, expected] of CASES) {
    const fragment = sanitize(input);
    assert.ok(fragment instanceof page.window.DocumentFragment, name);
    holder.replaceChildren(fragment);
    assert.equal(holder.innerHTML, expected, name);
    assert.equal(holder.ownerDocument, page.document, name);
  }
});

test("nothing of a hostile band text reaches the page as code: no script, handler or outside address", () => {
  const page = appPage();
  page.window.hostileRan = false;
  const hostile = '<p>Bio</p><script>window.hostileRan = true</script><img src=x onerror="window.hostileRan = true">' +
    '<a href="javascript:window.hostileRan = true">link</a><object data="https://x/"></object>';
  page.eval("uiManager = new UIManager()");
  page.eval("uiManager.mediaArea.updateInfo").call(page.eval("uiManager.mediaArea"), hostile);
  const content = page.document.getElementById("info-content");
  assert.equal(content.querySelectorAll("script, img, object, [onerror]").length, 0);
  assert.equal(content.querySelector("a").hasAttribute("href"), false);
  assert.equal(content.textContent, "Biowindow.hostileRan = truelink");
  assert.equal(page.window.hostileRan, false);
});
