// Asks for large "blob" answers one after another while the mini page samples prefs_get.
"use strict";
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function oneRound(url) {
  const start = now();
  const outcome = await invoke("http_request", { req: { url, responseType: "blob" } }).then(
    (response) => ({ ok: true, length: response.data.length }),
    (error) => ({ ok: false, error: String(error) }),
  );
  return { start, end: now(), ...outcome };
}

(async () => {
  const port = await setting("zr_bench_port");
  const bytes = await setting("zr_bench_bytes");
  const rounds = Number(await setting("zr_bench_rounds"));
  let sampling;
  const started = new Promise((resolve) => {
    sampling = resolve;
  });
  await window.__SHELL__.event.listen("bench-sampling", () => sampling());
  await started;
  for (let round = 0; round < rounds; round++) {
    await pause(1000);
    await report("round", await oneRound(`http://127.0.0.1:${port}/big?bytes=${bytes}`));
  }
  await pause(500);
  await window.__SHELL__.event.emit("bench-done", null);
  await report("main-done", null);
})().catch((error) => report("main-failed", String(error)));
