"use strict";
// The session's default web browser: a desktop entry that the session's mimeapps.list makes
// the handler of http and https addresses, whose command only writes down the address it is
// asked to open. Programs that hand a link to the desktop (GIO, xdg-open) reach it.
const fs = require("node:fs");
const path = require("node:path");
const { until } = require("./exec");

const ENTRY = "zr-test-browser.desktop";

class Browser {
  constructor(session) {
    this.log = path.join(session.dirs.root, "browser.log");
    const command = path.join(session.dirs.root, "browser.sh");
    fs.writeFileSync(command, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${this.log}'\n`, { mode: 0o755 });
    const applications = path.join(session.dirs.data, "applications");
    fs.mkdirSync(applications, { recursive: true });
    fs.writeFileSync(
      path.join(applications, ENTRY),
      `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${command} %u\n` +
        "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
    );
    fs.writeFileSync(
      path.join(session.dirs.config, "mimeapps.list"),
      `[Default Applications]\nx-scheme-handler/http=${ENTRY}\nx-scheme-handler/https=${ENTRY}\n`,
    );
  }

  // The addresses opened so far, in order.
  opened() {
    return fs.existsSync(this.log) ? fs.readFileSync(this.log, "utf8").split("\n").filter(Boolean) : [];
  }

  // Waits until at least `count` addresses were opened, and resolves with all of them.
  async waitForOpened(count = 1, timeoutMs = 10000) {
    return until(`${count} address(es) opened in the browser`, () => {
      const list = this.opened();
      return list.length >= count ? list : null;
    }, { timeoutMs, intervalMs: 100 });
  }
}

module.exports = { Browser, BROWSER_ENTRY: ENTRY };
