// Drives the real program, built over the fixture pages of fixture-www/, in a desktop session of
// its own as the desktop would: starts it, reads what its pages report to a loopback server,
// looks at its windows, records its sound, follows the links it hands to the default browser,
// and starts it a second time.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { test } from "node:test";
import { parseArgs } from "node:util";
import { startSession, until, loudness, paths, descendants, commandName } from "./support/index.js";

const { values: options } = parseArgs({
  options: {
    binary: { type: "string" },
    scenario: { type: "string" },
    "report-port": { type: "string", default: "27613" },
  },
});
const REPORT_PORT = Number(options["report-port"]);
const TITLE = "^ZENTROVA Radio$";
const REPORT_WAIT_MS = 30000;

// Answers larger than the bridge hands over as they are: bytes for a "blob" and a JSON document.
const LARGE_BYTES = crypto.createHash("sha256").update("large").digest().toString("hex").repeat(12000);
const LARGE_JSON = JSON.stringify(Array.from({ length: 60000 }, (_, i) => i));
const LARGE = { "/large.bin": LARGE_BYTES, "/large.json": LARGE_JSON };

// A page of another origin that the main page puts in a frame and hands the invoke key: it
// tries the shell's message handler with it, and the main page's globals.
const REMOTE_FRAME = `<!DOCTYPE html><meta charset="utf-8"><script>
window.addEventListener("message", async (event) => {
  const key = event.data && event.data.key;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.zentrovaShell;
  let outcome = { handler: Boolean(handler) };
  if (handler) {
    const args = JSON.stringify({ key: "zr_stolen", value: "yes" });
    const message = JSON.stringify({ key, cmd: "prefs_set", args });
    outcome = await handler.postMessage(message).then(
      (answer) => ({ handler: true, answer: JSON.parse(answer) }),
      (error) => ({ handler: true, error: String(error) }));
  }
  let parentShell;
  try {
    parentShell = typeof parent.__SHELL__;
  } catch (error) {
    parentShell = "blocked";
  }
  const detail = { ...outcome, keyLength: typeof key === "string" ? key.length : 0, parentShell };
  fetch("/report", { method: "POST", body: JSON.stringify({ page: "/remote-frame.html", kind: "remote-invoke", detail }) });
});
parent.postMessage("remote-frame-ready", "*");
</script>`;

// The report server: every line a fixture page sends, and every other request it receives,
// written to the session's folder as well, where the session's logs keep them.
async function startReports(session) {
  const reports = [];
  const log = path.join(session.dirs.root, "reports.jsonl");
  const keep = (entry) => fs.appendFileSync(log, `${JSON.stringify(entry)}\n`);
  const server = http.createServer((request, response) => {
    if (request.url === "/remote-frame.html") {
      request.resume();
      response.writeHead(200, { "Content-Type": "text/html", Connection: "close" });
      response.end(REMOTE_FRAME);
      return;
    }
    if (LARGE[request.url]) {
      request.resume();
      response.writeHead(200, { "Content-Type": "application/octet-stream", Connection: "close" });
      response.end(LARGE[request.url]);
      return;
    }
    let body = "";
    request.on("data", (chunk) => {
      body += chunk;
    });
    request.on("end", () => {
      if (request.url === "/report") {
        reports.push(JSON.parse(body));
        keep(reports.at(-1));
      } else {
        keep({ request: request.url });
      }
      response.writeHead(200, { "Access-Control-Allow-Origin": "*", "Content-Type": "text/plain", Connection: "close" });
      response.end("ok");
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(REPORT_PORT, "127.0.0.1", resolve);
  });
  const all = (page, ...kinds) => reports.filter((r) => r.page === page && kinds.includes(r.kind));
  return {
    server,
    // The first report of the page of one of the kinds, waiting for it.
    waitFor: (page, ...kinds) => until(`${kinds.join(" or ")} from ${page}`, () => all(page, ...kinds)[0], { timeoutMs: REPORT_WAIT_MS, intervalMs: 100 }),
    // The reports of the page of the kind, once there are `count` of them.
    waitForCount: (page, kind, count) => until(`${count} × ${kind} from ${page}`, () => {
      const found = all(page, kind);
      return found.length >= count ? found : null;
    }, { timeoutMs: REPORT_WAIT_MS, intervalMs: 100 }),
  };
}

test("the program under the desktop", { timeout: 170000 }, async (t) => {
  const noBus = options.scenario === "no_session_bus";
  const session = await startSession({ t, dbus: !noBus });
  const reports = await startReports(session);
  t.after(() => reports.server.close());
  const browser = session.installBrowser();
  // Arbitrary arguments must change nothing.
  const program = session.spawn(options.binary, noBus ? [] : ["--help", "--gtk-debug=all", "-x", "index.html"], { name: "program" });
  const main = "/index.html";

  await t.test("the main page loads at the local origin with the shell's globals first", async () => {
    const loads = await reports.waitForCount(main, "globals", 2);
    for (const load of loads) {
      assert.deepEqual(load.detail.atStart, { shell: true, process: true, updater: true });
      assert.equal(load.detail.now.origin, "zentrova://app.localhost");
    }
    const frame = await reports.waitFor(main, "frame");
    assert.equal(frame.detail.shell, "undefined");
  });

  await t.test("an unknown command and the refused shell commands reject with a text", async () => {
    const unknown = await reports.waitFor(main, "unknown-command");
    assert.deepEqual(unknown.detail, { rejected: true, type: "string", text: "command no_such_command not found" });
    for (const kind of ["process-exit", "updater-check"]) {
      const refused = await reports.waitFor(main, kind);
      assert.equal(refused.detail.rejected, true, kind);
      assert.equal(refused.detail.type, "string", kind);
      assert.match(refused.detail.text, /not allowed/, kind);
    }
    await reports.waitFor(main, "alive-after-exit");
    assert.ok(program.running);
  });

  await t.test("answers too large to hand over as they are reach the page whole", async () => {
    const large = await reports.waitFor(main, "large-answers");
    assert.equal(large.detail.blob.error, undefined, JSON.stringify(large.detail));
    assert.equal(large.detail.blob.length, Buffer.from(LARGE_BYTES).toString("base64").length);
    assert.equal(large.detail.blob.sha256, crypto.createHash("sha256").update(LARGE_BYTES).digest("hex"));
    assert.deepEqual(large.detail.json, { length: 60000, sum: (59999 * 60000) / 2 });
  });

  await t.test("a frame of another origin handed the invoke key reaches no command", async () => {
    const remote = await reports.waitFor("/remote-frame.html", "remote-invoke");
    assert.equal(remote.detail.keyLength, 32, "the frame was handed the key");
    assert.equal(remote.detail.parentShell, "blocked");
    assert.ok(!remote.detail.answer || remote.detail.answer.ok === false, JSON.stringify(remote.detail));
    const prefs = session.configPath(paths.appIdentifier(), "prefs.json");
    assert.ok(!fs.existsSync(prefs) || !fs.readFileSync(prefs, "utf8").includes("zr_stolen"));
  });

  await t.test("an event of the mini page reaches the main page", async () => {
    const mini = await reports.waitFor("/mini.html", "globals");
    assert.equal(mini.detail.now.shell, true);
    const heard = await reports.waitFor(main, "event-from-mini");
    assert.equal(heard.detail.event, "from-mini");
    assert.deepEqual(heard.detail.payload, { n: 42 });
  });

  await t.test("both windows' pages run in one web process", () => {
    const names = descendants(program.pid).map(commandName);
    assert.equal(names.filter((name) => name === "WebKitWebProces").length, 1, names.join(", "));
  });

  if (noBus) {
    return;
  }

  const mainWindow = () => session.windows.find({ name: TITLE, pid: program.pid, visible: true }, 30000);

  await t.test("the main window has its inner size and minimum size", async () => {
    const id = await mainWindow();
    const { width, height } = await session.windows.info(id);
    assert.deepEqual({ width, height }, { width: 430, height: 900 });
    assert.deepEqual(await session.windows.minimumSize(id), { width: 360, height: 640 });
  });

  await t.test("local-origin audio and video play and keep their addresses", async () => {
    for (const [name, file] of [["audio", "tone.mp3"], ["video", "clip.mp4"]]) {
      const playing = await reports.waitFor(main, `${name}-playing`, `${name}-error`);
      assert.equal(playing.kind, `${name}-playing`, JSON.stringify(playing));
      assert.equal(playing.detail.src, `zentrova://app.localhost/media/${file}`);
      assert.equal(playing.detail.currentSrc, `zentrova://app.localhost/media/${file}`);
      assert.equal(playing.detail.attribute, `media/${file}`);
    }
    assert.ok((await loudness(await session.audio.record(1.5))).rms > 0.05, "the null sink hears the page");
  });

  await t.test("links and navigations away from the local origin go to the browser", async () => {
    await reports.waitFor(main, "link-shown");
    await session.windows.click(200, 300, { window: await mainWindow() });
    const opened = await browser.waitForOpened(2, REPORT_WAIT_MS);
    assert.deepEqual(opened.sort(), [
      `http://127.0.0.1:${REPORT_PORT}/link-click`,
      `http://127.0.0.1:${REPORT_PORT}/top-frame-navigation`,
    ]);
    const stayed = await reports.waitFor(main, "still-here");
    assert.equal(stayed.detail, "zentrova://app.localhost/index.html");
  });

  await t.test("a second start exits 0 and brings the hidden main window back", async () => {
    const titled = (visible) => session.windows.search({ name: TITLE, visible });
    const [id] = await until("one main window", async () => {
      const ids = await titled(true);
      return ids.length === 1 ? ids : null;
    }, { timeoutMs: 30000, intervalMs: 100 });
    const before = (await titled(false)).length;
    await session.windows.unmap(id);
    const second = session.spawn(options.binary, ["--second", "zentrova://app.localhost/", ""], { name: "second start" });
    assert.deepEqual(await second.waitForExit(20000), { code: 0, signal: null }, second.output("stderr"));
    await session.windows.waitFor(id, "mapped again", (info) => info.viewable, 10000);
    assert.equal((await titled(false)).length, before);
    assert.ok(program.running);
  });

  await t.test("page data lives in the XDG data folder of the application", () => {
    const folder = path.join(session.dirs.data, paths.appIdentifier());
    assert.ok(fs.existsSync(folder), folder);
  });
});
