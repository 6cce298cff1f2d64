// The shell's page interface: the invoke bridge and events as window.__SHELL__. The shell
// installs this in the top frame of every page at the local origin, before the page's scripts,
// and puts the invoke key of this run in place of the marker below. Messages go to the shell's
// relay (invoke_relay.js), which alone reaches the shell and is there only in such pages; the
// key is the second lock.
(function () {
  "use strict";
  const INVOKE_KEY = "@SHELL_INVOKE_KEY@";
  const INVOKE_EVENT = "zentrova-shell-invoke";
  let nextAnswer = 1;

  // Resolves with the shell's answer text.
  function post(message) {
    return new Promise((resolve, reject) => {
      const answerEvent = `zentrova-shell-answer-${nextAnswer++}`;
      const take = (event) => resolve(event.detail);
      document.addEventListener(answerEvent, take, { once: true });
      const request = new CustomEvent(INVOKE_EVENT, { detail: `${answerEvent} ${message}`, cancelable: true });
      if (document.dispatchEvent(request)) {
        document.removeEventListener(answerEvent, take);
        reject("the shell's bridge is not there");
      }
    });
  }

  function errorText(error) {
    if (typeof error === "string") {
      return error;
    }
    if (error && typeof error.message === "string") {
      return error.message;
    }
    return String(error);
  }

  // Resolves with the command's JSON result; rejects with its error text, a plain string.
  function invoke(cmd, args) {
    let message;
    try {
      const argsText = JSON.stringify(args === undefined ? {} : args);
      message = JSON.stringify({ key: INVOKE_KEY, cmd: String(cmd), args: argsText === undefined ? "null" : argsText });
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return post(message).then(settle);
  }

  // An answer too large to come as it is comes as the address of its text, read once.
  function settle(answer) {
    const reply = JSON.parse(answer);
    if (typeof reply.fetch === "string") {
      return fetch(reply.fetch, { cache: "no-store" })
        .then((response) => {
          if (!response.ok) {
            throw new Error(`the answer at ${reply.fetch} is gone`);
          }
          return response.text();
        })
        .then(settle, (error) => {
          throw errorText(error);
        });
    }
    if (reply.ok) {
      return reply.value;
    }
    throw reply.error;
  }

  const listeners = new Map();
  let nextListener = 1;

  function unlisten(event, id) {
    listeners.delete(id);
    return invoke("event:unlisten", { event: String(event), eventId: id });
  }

  // Resolves with a function that stops listening.
  function listen(event, handler) {
    const name = String(event);
    return invoke("event:listen", { event: name }).then(() => {
      const id = nextListener++;
      listeners.set(id, { event: name, handler });
      const stop = () => {
        if (listeners.has(id)) {
          unlisten(name, id).catch(() => {});
        }
      };
      stop.id = id;
      return stop;
    });
  }

  function once(event, handler) {
    let stop = null;
    let done = false;
    return listen(event, (record) => {
      if (done) {
        return;
      }
      done = true;
      if (stop) {
        stop();
      }
      handler(record);
    }).then((unlistenFn) => {
      stop = unlistenFn;
      if (done) {
        stop();
      }
      return unlistenFn;
    });
  }

  // Called by the native side for every event that reaches this page.
  function dispatch(event, payload) {
    for (const [id, listener] of Array.from(listeners)) {
      if (listener.event !== event) {
        continue;
      }
      try {
        listener.handler({ event, id, payload });
      } catch (error) {
        // One failing handler must not keep the event from the others.
        setTimeout(() => {
          throw error;
        });
      }
    }
  }

  const shell = {
    core: Object.freeze({ invoke }),
    event: Object.freeze({
      emit: (event, payload) => invoke("event:emit", { event: String(event), payload }),
      emitTo: (target, event, payload) =>
        invoke("event:emit_to", { target: String(target), event: String(event), payload }),
      listen,
      once,
      unlisten,
      __dispatch: dispatch,
    }),
  };
  Object.defineProperty(window, "__SHELL__", { value: shell, enumerable: false });
})();
