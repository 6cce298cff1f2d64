// The update facility's entry in the shell's page global. The update runs only natively: every
// call from a page is refused by the permission check and rejects.
(function () {
  "use strict";
  const shell = window.__SHELL__;
  if (!shell) {
    return;
  }
  shell.updater = Object.freeze({
    check: (options) => shell.core.invoke("updater:check", options || {}),
    download: (options) => shell.core.invoke("updater:download", options || {}),
    install: (options) => shell.core.invoke("updater:install", options || {}),
    downloadAndInstall: (options) => shell.core.invoke("updater:download_and_install", options || {}),
  });
})();
