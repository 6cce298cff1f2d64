// Calls prefs_get back to back and reports when each call went out and came back, in
// batches; no timers, which a hidden page may have slowed.
"use strict";
(async () => {
  let done = false;
  await window.__SHELL__.event.listen("bench-done", () => {
    done = true;
  });
  let batch = [];
  let posted = now();
  const flush = () => {
    report("samples", batch);
    batch = [];
    posted = now();
    window.__SHELL__.event.emit("bench-sampling", null);
  };
  while (!done) {
    const start = now();
    await invoke("prefs_get", { key: "zr_bench_port" });
    batch.push([start, now()]);
    if (now() - posted > 250) {
      flush();
    }
  }
  flush();
  await report("mini-done", null);
})().catch((error) => report("mini-failed", String(error)));
