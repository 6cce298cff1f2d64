// The process facility's entry in the shell's page global. The pages may not use it: every call
// is refused by the permission check and rejects.
(function () {
  "use strict";
  const shell = window.__SHELL__;
  if (!shell) {
    return;
  }
  shell.process = Object.freeze({
    exit: (code) => shell.core.invoke("process:exit", { code: code === undefined ? 0 : code }),
    relaunch: () => shell.core.invoke("process:restart", {}),
  });
})();
