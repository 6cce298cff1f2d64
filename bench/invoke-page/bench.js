// Shared by the two pages of the invoke benchmark: the shell's invoke, events and the
// driver's report server, whose port the driver leaves in the preferences.
"use strict";
const invoke = (cmd, args) => window.__SHELL__.core.invoke(cmd, args);
const now = () => performance.timeOrigin + performance.now();
let reportPort = null;

async function setting(key) {
  return invoke("prefs_get", { key });
}

async function report(kind, detail) {
  if (reportPort === null) {
    reportPort = await setting("zr_bench_port");
  }
  return fetch(`http://127.0.0.1:${reportPort}/report`, {
    method: "POST",
    mode: "no-cors",
    body: JSON.stringify({ kind, detail }),
  }).catch(() => {});
}
