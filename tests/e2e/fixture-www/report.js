// Sends what a fixture page saw to the end-to-end driver's report server on loopback.
"use strict";
const REPORT_PORT = 27613;

function report(kind, detail) {
  const line = JSON.stringify({ page: location.pathname, kind, detail: detail === undefined ? null : detail });
  fetch(`http://127.0.0.1:${REPORT_PORT}/report`, { method: "POST", body: line, mode: "no-cors" }).catch(() => {});
}

function shellGlobals() {
  const shell = window.__SHELL__;
  return {
    shell: typeof shell === "object" && shell !== null,
    invoke: !!(shell && typeof shell.core.invoke === "function"),
    listen: !!(shell && typeof shell.event.listen === "function"),
    process: !!(shell && shell.process && typeof shell.process.exit === "function"),
    updater: !!(shell && shell.updater && typeof shell.updater.downloadAndInstall === "function"),
    origin: location.origin,
  };
}
