// The store update notice of the phone builds. The desktop program installs new versions
// through its own background updater, so here the notice never checks and its sheet
// (update-overlay) stays hidden.
console.log("[UpdateNotice] Loading...");

class UpdateNotice {
  constructor() {
    this.overlay = document.getElementById("update-overlay");
  }

  // No store check on the desktop: nothing is scheduled and the sheet never opens.
  start() {
    return false;
  }
}
