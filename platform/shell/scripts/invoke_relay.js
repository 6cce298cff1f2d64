// The shell's end of the invoke bridge. It runs in a script world of its own, which only the
// shell's scripts enter, and only in the top frame of pages at the local origin: the shell's
// message handler lives in that world alone, so a frame of another origin cannot reach it,
// with the invoke key or without. The page's bridge (shell_bridge.js) hands each message over
// as a DOM event on the document and names the event that carries the answer back.
(function () {
  "use strict";
  const channel = window.webkit.messageHandlers.zentrovaShell;
  const INVOKE_EVENT = "zentrova-shell-invoke";
  const ANSWER_EVENT = /^zentrova-shell-answer-\d+$/;

  function errorText(error) {
    return error && typeof error.message === "string" ? error.message : String(error);
  }

  document.addEventListener(INVOKE_EVENT, (event) => {
    const detail = event.detail;
    const cut = typeof detail === "string" ? detail.indexOf(" ") : -1;
    const answerEvent = cut > 0 ? detail.slice(0, cut) : "";
    if (!ANSWER_EVENT.test(answerEvent)) {
      return;
    }
    // Taken: the bridge learns from this that an answer will come.
    event.preventDefault();
    channel
      .postMessage(detail.slice(cut + 1))
      .catch((error) => JSON.stringify({ ok: false, error: errorText(error) }))
      .then((answer) => document.dispatchEvent(new CustomEvent(answerEvent, { detail: answer })));
  });
})();
