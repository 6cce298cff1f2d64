// The fixture's main page: checks the shell's page interface and reports what it saw.
"use strict";

function rejection(promise) {
  return promise.then(
    (value) => ({ rejected: false, value }),
    (error) => ({ rejected: true, type: typeof error, text: String(error) }),
  );
}

function watchPlayback(element, name) {
  let reported = false;
  element.addEventListener("timeupdate", () => {
    if (!reported && element.currentTime > 0.5) {
      reported = true;
      report(`${name}-playing`, {
        src: element.src,
        attribute: element.getAttribute("src"),
        currentSrc: element.currentSrc,
        time: element.currentTime,
      });
    }
  });
  element.addEventListener("error", () => report(`${name}-error`, element.error && element.error.code));
}

async function checkInvokes() {
  report("unknown-command", await rejection(window.__SHELL__.core.invoke("no_such_command", {})));
  report("process-exit", await rejection(window.__SHELL__.process.exit(0)));
  report("updater-check", await rejection(window.__SHELL__.updater.check()));
  setTimeout(() => report("alive-after-exit", true), 1500);
}

// Answers of about 1 MiB through http_request: the bytes of a "blob" and a JSON document.
async function checkLargeAnswers() {
  const base = `http://127.0.0.1:${REPORT_PORT}`;
  const invoke = (req) => window.__SHELL__.core.invoke("http_request", { req });
  const blob = await invoke({ url: `${base}/large.bin`, responseType: "blob" }).then(
    async (response) => {
      const bytes = Uint8Array.from(atob(response.data), (c) => c.charCodeAt(0));
      const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
      const sha256 = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
      return { length: response.data.length, sha256 };
    },
    (error) => ({ error: String(error) }),
  );
  const json = await invoke({ url: `${base}/large.json` }).then(
    (response) => ({ length: response.data.length, sum: response.data.reduce((a, b) => a + b, 0) }),
    (error) => ({ error: String(error) }),
  );
  report("large-answers", { blob, json });
}

// The invoke key as the bridge sends it, caught from the message it makes.
async function caughtInvokeKey() {
  const stringify = JSON.stringify;
  let key = null;
  JSON.stringify = function (value, ...rest) {
    if (value && typeof value === "object" && typeof value.key === "string" && "cmd" in value) {
      key = value.key;
    }
    return stringify.call(this, value, ...rest);
  };
  try {
    await window.__SHELL__.core.invoke("prefs_get", { key: "zr_fixture" });
  } finally {
    JSON.stringify = stringify;
  }
  return key;
}

// A frame of another origin inside the page, handed the key: it must not reach the commands.
async function checkRemoteFrame() {
  const key = await caughtInvokeKey();
  const frame = document.createElement("iframe");
  frame.src = `http://127.0.0.1:${REPORT_PORT}/remote-frame.html`;
  window.addEventListener("message", (event) => {
    if (event.data === "remote-frame-ready") {
      frame.contentWindow.postMessage({ key }, "*");
    }
  });
  document.body.appendChild(frame);
}

async function checkEvents() {
  let heard = false;
  await window.__SHELL__.event.listen("from-mini", (record) => {
    if (!heard) {
      heard = true;
      report("event-from-mini", record);
    }
  });
  // The mini page may still be loading; ask until it answers.
  const ask = setInterval(() => {
    if (heard) {
      clearInterval(ask);
      return;
    }
    window.__SHELL__.event.emit("from-main", { n: 41 });
  }, 300);
}

function checkMedia() {
  const audio = new Audio("media/tone.mp3");
  watchPlayback(audio, "audio");
  audio.play().catch((error) => report("audio-play-failed", String(error)));
  const video = document.getElementById("clip");
  watchPlayback(video, "video");
  video.play().catch((error) => report("video-play-failed", String(error)));
}

// A link over the whole page for the driver to click, then navigations by script.
function checkNavigation() {
  const link = document.createElement("a");
  link.href = `http://127.0.0.1:${REPORT_PORT}/link-click`;
  link.target = "_blank";
  link.textContent = "away";
  link.style.cssText = "position:fixed;inset:0;display:block;z-index:10;background:#fff";
  link.addEventListener("click", () => {
    setTimeout(() => {
      location.href = "mailto:nobody@example.invalid";
    }, 300);
    setTimeout(() => {
      location.href = `http://127.0.0.1:${REPORT_PORT}/top-frame-navigation`;
    }, 900);
    setTimeout(() => report("still-here", location.href), 4000);
  });
  document.body.appendChild(link);
  report("link-shown", true);
}

window.addEventListener("message", (event) => {
  if (event.data && event.data.frame) {
    report("frame", event.data);
  }
});

document.addEventListener("DOMContentLoaded", () => {
  const loads = Number(sessionStorage.getItem("loads") || "0") + 1;
  sessionStorage.setItem("loads", String(loads));
  report("globals", { atStart: window.GLOBALS_AT_START, now: shellGlobals(), loads });
  if (loads === 1) {
    // Every load gets the shell's scripts: reload once and look again, once the markup video's
    // first attempt at its original address is over (see the media workaround).
    window.addEventListener("load", () => setTimeout(() => location.reload(), 200));
    return;
  }
  localStorage.setItem("zr_fixture", "kept");
  checkInvokes();
  checkLargeAnswers();
  checkRemoteFrame();
  checkEvents();
  checkMedia();
  setTimeout(checkNavigation, 4000);
});
