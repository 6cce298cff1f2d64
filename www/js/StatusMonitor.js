// The two connection dots in the header: the radio host (azura) and the music host.
class StatusMonitorClass {
  static CLASSES = { ok: "status-ok", warn: "status-warn", err: "status-err" };

  constructor() {
    this.azuraDot = null;
    this.musicDot = null;
  }

  init() {
    this.azuraDot = document.getElementById("status-azura");
    this.musicDot = document.getElementById("status-music");
  }

  setAzura(state) {
    StatusMonitorClass.show(this.azuraDot, state);
  }

  setMusic(state) {
    StatusMonitorClass.show(this.musicDot, state);
  }

  // Any other state leaves the dot without a state class, which shows it grey.
  static show(dot, state) {
    if (!dot) return;
    dot.classList.remove(...Object.values(StatusMonitorClass.CLASSES));
    if (Object.prototype.hasOwnProperty.call(StatusMonitorClass.CLASSES, state)) {
      dot.classList.add(StatusMonitorClass.CLASSES[state]);
    }
  }
}

window.StatusMonitor = new StatusMonitorClass();
