// Drives the real program under Xvfb as the desktop would: starts it, reads what its fixture
// pages report to a loopback server, looks at its windows with xdotool and xwininfo, records
// its sound from a PulseAudio null sink, and starts it a second time.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { parseArgs } from "node:util";

const { values: options } = parseArgs({
  options: {
    binary: { type: "string" },
    scenario: { type: "string" },
    "app-id": { type: "string" },
    "report-port": { type: "string", default: "27613" },
  },
});
const REPORT_PORT = Number(options["report-port"]);
const TITLE = "^ZENTROVA Radio$";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, predicate, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = predicate();
    if (value) {
      return value;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await sleep(100);
  }
}

function run(command, args, env) {
  const result = spawnSync(command, args, { env, encoding: "utf8" });
  return { code: result.status, out: result.stdout || "", err: result.stderr || "" };
}

// Folders of one run: XDG homes, a runtime folder, and a default browser that writes down
// every address it is asked to open.
function makeHome() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "zr-e2e-"));
  const dirs = {};
  for (const name of ["data", "config", "cache", "runtime"]) {
    dirs[name] = path.join(root, name);
    fs.mkdirSync(dirs[name], { mode: 0o700 });
  }
  const browserLog = path.join(root, "browser.log");
  const browser = path.join(root, "browser.sh");
  fs.writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${browserLog}'\n`, { mode: 0o755 });
  fs.mkdirSync(path.join(dirs.data, "applications"));
  fs.writeFileSync(
    path.join(dirs.data, "applications", "zr-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
  );
  fs.writeFileSync(
    path.join(dirs.config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=zr-test-browser.desktop\n" +
      "x-scheme-handler/https=zr-test-browser.desktop\n",
  );
  const env = {
    ...process.env,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    NO_AT_BRIDGE: "1",
    no_proxy: "*",
  };
  delete env.http_proxy;
  delete env.https_proxy;
  return { root, dirs, env, browserLog };
}

function browserOpened(home) {
  return fs.existsSync(home.browserLog) ? fs.readFileSync(home.browserLog, "utf8").split("\n").filter(Boolean) : [];
}

async function startPulse(env) {
  const pulse = spawn(
    "pulseaudio",
    ["--daemonize=no", "-n", "--exit-idle-time=-1", "--load=module-null-sink sink_name=out",
      "--load=module-native-protocol-unix"],
    { env, stdio: "ignore" },
  );
  await waitFor("PulseAudio", () => run("pactl", ["info"], env).code === 0, 15000);
  run("pactl", ["set-default-sink", "out"], env);
  return pulse;
}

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

// The report server: every line a fixture page sends, and every other request it receives.
function startReports() {
  const reports = [];
  const requests = [];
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
      } else {
        requests.push(request.url);
      }
      response.writeHead(200, { "Access-Control-Allow-Origin": "*", "Content-Type": "text/plain", Connection: "close" });
      response.end("ok");
    });
  });
  server.listen(REPORT_PORT, "127.0.0.1");
  const find = (page, kind) => reports.find((r) => r.page === page && r.kind === kind);
  const all = (page, kind) => reports.filter((r) => r.page === page && r.kind === kind);
  return { server, reports, requests, find, all };
}

function startProgram(args, env) {
  const child = spawn(options.binary, args, { env, stdio: ["ignore", "ignore", "pipe"] });
  child.stderrText = "";
  child.stderr.on("data", (chunk) => {
    child.stderrText += chunk;
  });
  child.ended = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return child;
}

// The names of every process below pid.
function descendants(pid) {
  const found = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    const list = fs.readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
    for (const child of list ? list.split(/\s+/) : []) {
      found.push(fs.readFileSync(`/proc/${child}/comm`, "utf8").trim(), ...descendants(child));
    }
  }
  return found;
}

function mapState(id, env) {
  const match = /Map State: (\w+)/.exec(run("xwininfo", ["-id", id], env).out);
  return match ? match[1] : "";
}

function windowsTitled(env, onlyVisible) {
  const args = ["search", ...(onlyVisible ? ["--onlyvisible"] : []), "--name", TITLE];
  return run("xdotool", args, env).out.split("\n").filter(Boolean);
}

async function stop(child) {
  if (child.exitCode === null && child.signalCode === null) {
    child.kill("SIGTERM");
  }
  await child.ended;
}

// RMS amplitude of what the null sink plays during ms.
async function recordLevel(env, root, ms) {
  const file = path.join(root, `sound-${Date.now()}.wav`);
  const recorder = spawn("parec", ["-d", "out.monitor", "--file-format=wav", file], { env, stdio: "ignore" });
  await sleep(ms);
  recorder.kill("SIGINT");
  await new Promise((resolve) => recorder.on("exit", resolve));
  const stat = run("sox", [file, "-n", "stat"], env).err;
  const match = /RMS\s+amplitude:\s+([0-9.]+)/.exec(stat);
  return match ? Number(match[1]) : 0;
}

test("the program under the desktop", { timeout: 170000 }, async (t) => {
  const home = makeHome();
  const reports = startReports();
  const pulse = await startPulse(home.env);
  const noBus = options.scenario === "no_session_bus";
  if (noBus) {
    home.env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${path.join(home.root, "no-bus")}`;
  }
  // Arbitrary arguments must change nothing.
  const program = startProgram(noBus ? [] : ["--help", "--gtk-debug=all", "-x", "index.html"], home.env);
  const main = "/index.html";
  try {
    await t.test("the main page loads at the local origin with the shell's globals first", async () => {
      const loads = await waitFor("two loads of the main page", () => (reports.all(main, "globals").length >= 2 ? reports.all(main, "globals") : null));
      for (const load of loads) {
        assert.deepEqual(load.detail.atStart, { shell: true, process: true, updater: true });
        assert.equal(load.detail.now.origin, "zentrova://app.localhost");
      }
      const frame = await waitFor("the frame's report", () => reports.find(main, "frame"));
      assert.equal(frame.detail.shell, "undefined");
    });

    await t.test("an unknown command and the refused shell commands reject with a text", async () => {
      const unknown = await waitFor("unknown command", () => reports.find(main, "unknown-command"));
      assert.deepEqual(unknown.detail, { rejected: true, type: "string", text: "command no_such_command not found" });
      for (const kind of ["process-exit", "updater-check"]) {
        const refused = await waitFor(kind, () => reports.find(main, kind));
        assert.equal(refused.detail.rejected, true, kind);
        assert.equal(refused.detail.type, "string", kind);
        assert.match(refused.detail.text, /not allowed/, kind);
      }
      await waitFor("alive after exit", () => reports.find(main, "alive-after-exit"));
      assert.equal(program.exitCode, null);
    });

    await t.test("answers too large to hand over as they are reach the page whole", async () => {
      const large = await waitFor("large answers", () => reports.find(main, "large-answers"));
      assert.equal(large.detail.blob.error, undefined, JSON.stringify(large.detail));
      assert.equal(large.detail.blob.length, Buffer.from(LARGE_BYTES).toString("base64").length);
      assert.equal(large.detail.blob.sha256, crypto.createHash("sha256").update(LARGE_BYTES).digest("hex"));
      assert.deepEqual(large.detail.json, { length: 60000, sum: (59999 * 60000) / 2 });
    });

    await t.test("a frame of another origin handed the invoke key reaches no command", async () => {
      const remote = await waitFor("the remote frame's attempt", () => reports.find("/remote-frame.html", "remote-invoke"));
      assert.equal(remote.detail.keyLength, 32, "the frame was handed the key");
      assert.equal(remote.detail.parentShell, "blocked");
      assert.ok(!remote.detail.answer || remote.detail.answer.ok === false, JSON.stringify(remote.detail));
      const prefs = path.join(home.dirs.config, options["app-id"], "prefs.json");
      assert.ok(!fs.existsSync(prefs) || !fs.readFileSync(prefs, "utf8").includes("zr_stolen"));
    });

    await t.test("an event of the mini page reaches the main page", async () => {
      const mini = await waitFor("mini globals", () => reports.find("/mini.html", "globals"));
      assert.equal(mini.detail.now.shell, true);
      const heard = await waitFor("event from mini", () => reports.find(main, "event-from-mini"));
      assert.equal(heard.detail.event, "from-mini");
      assert.deepEqual(heard.detail.payload, { n: 42 });
    });

    await t.test("both windows' pages run in one web process", () => {
      // Process names are cut to 15 characters.
      const names = descendants(program.pid);
      assert.equal(names.filter((name) => name === "WebKitWebProces").length, 1, names.join(", "));
    });

    if (noBus) {
      return;
    }

    await t.test("the main window has its inner size and minimum size", async () => {
      const [id] = await waitFor("the main window", () => windowsTitled(home.env, true));
      const info = run("xwininfo", ["-id", id], home.env).out;
      assert.match(info, /Width: 430\n/);
      assert.match(info, /Height: 900\n/);
      const hints = run("xprop", ["-id", id, "WM_NORMAL_HINTS"], home.env).out;
      assert.match(hints, /program specified minimum size: 360 by 640/);
    });

    await t.test("local-origin audio and video play and keep their addresses", async () => {
      for (const [name, file] of [["audio", "tone.mp3"], ["video", "clip.mp4"]]) {
        const playing = await waitFor(`${name} playing`, () => reports.find(main, `${name}-playing`) || reports.find(main, `${name}-error`));
        assert.equal(playing.kind, `${name}-playing`, JSON.stringify(playing));
        assert.equal(playing.detail.src, `zentrova://app.localhost/media/${file}`);
        assert.equal(playing.detail.currentSrc, `zentrova://app.localhost/media/${file}`);
        assert.equal(playing.detail.attribute, `media/${file}`);
      }
      assert.ok((await recordLevel(home.env, home.root, 1500)) > 0.05, "the null sink hears the page");
    });

    await t.test("links and navigations away from the local origin go to the browser", async () => {
      await waitFor("the link", () => reports.find(main, "link-shown"));
      const [id] = windowsTitled(home.env, true);
      run("xdotool", ["mousemove", "--window", id, "200", "300", "click", "1"], home.env);
      const opened = await waitFor("the browser", () => {
        const list = browserOpened(home);
        return list.length >= 2 ? list : null;
      });
      assert.deepEqual(opened.sort(), [
        `http://127.0.0.1:${REPORT_PORT}/link-click`,
        `http://127.0.0.1:${REPORT_PORT}/top-frame-navigation`,
      ]);
      const stayed = await waitFor("still here", () => reports.find(main, "still-here"));
      assert.equal(stayed.detail, "zentrova://app.localhost/index.html");
    });

    await t.test("a second start exits 0 and brings the hidden main window back", async () => {
      const [id] = await waitFor("the main window", () => {
        const ids = windowsTitled(home.env, true);
        return ids.length === 1 ? ids : null;
      });
      const before = windowsTitled(home.env, false).length;
      run("xdotool", ["windowunmap", "--sync", id], home.env);
      assert.equal(mapState(id, home.env), "IsUnMapped");
      const second = startProgram(["--second", "zentrova://app.localhost/", ""], home.env);
      const ended = await Promise.race([second.ended, sleep(20000).then(() => null)]);
      assert.deepEqual(ended, { code: 0, signal: null }, second.stderrText);
      await waitFor("the main window mapped again", () => mapState(id, home.env) === "IsViewable", 10000);
      assert.equal(windowsTitled(home.env, false).length, before);
      assert.equal(program.exitCode, null);
    });

    await t.test("page data lives in the XDG data folder of the application", () => {
      const folder = path.join(home.dirs.data, options["app-id"]);
      assert.ok(fs.existsSync(folder), folder);
    });
  } finally {
    await stop(program);
    pulse.kill("SIGTERM");
    reports.server.close();
    if (process.env.ZR_E2E_KEEP !== "1") {
      fs.rmSync(home.root, { recursive: true, force: true });
    }
    // What the pages said and the program wrote, for the log of a failing run.
    process.stderr.write(`reports: ${JSON.stringify(reports.reports)}\nrequests: ${JSON.stringify(reports.requests)}\n`);
    process.stderr.write(`program stderr:\n${program.stderrText}\n`);
  }
});
