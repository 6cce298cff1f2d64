"use strict";
// The session's stand-in browser: the desktop takes it for the handler of web addresses, and
// it writes down each address it is handed.
const assert = require("node:assert/strict");
const { test } = require("node:test");
const { startSession } = require("..");

test("addresses the desktop opens reach the session's browser, in order", async (t) => {
  const session = await startSession({ t, display: false, dbus: false, audio: false });
  const browser = session.installBrowser();
  assert.deepEqual(browser.opened(), []);
  for (const scheme of ["http", "https"]) {
    assert.match(await session.check("gio", ["mime", `x-scheme-handler/${scheme}`]), /^Default application .*: zr-test-browser\.desktop$/m);
  }
  await session.check("gio", ["open", "http://127.0.0.1:9/first"]);
  assert.deepEqual(await browser.waitForOpened(1), ["http://127.0.0.1:9/first"]);
  await session.check("gio", ["open", "https://127.0.0.1:9/second?a=1&b=two words"]);
  assert.deepEqual(await browser.waitForOpened(2), ["http://127.0.0.1:9/first", "https://127.0.0.1:9/second?a=1&b=two words"]);
  await assert.rejects(browser.waitForOpened(3, 300), /timed out after 300 ms waiting for 3 address/);
});
