"use strict";
// The X side of a session: an Xvfb server on a free display, the Openbox window manager, and
// the window readers and actions that xdotool, xwininfo, xprop and wmctrl give.
//
// Openbox is the window manager because iconify, focus and close only mean something with one:
// it honours _NET_ACTIVE_WINDOW, WM_CHANGE_STATE (iconify), _NET_WM_STATE and _NET_CLOSE_WINDOW
// (which it turns into WM_DELETE_WINDOW), and it is small.
const path = require("node:path");
const { until } = require("./exec");
const { Image, parseXwd } = require("./image");
const { propertyRequestsPath } = require("./paths");

const OPENBOX_RC = path.join(__dirname, "openbox-rc.xml");

async function startXvfb(session, { width = 1280, height = 1024, depth = 24 } = {}) {
  const xvfb = session.spawn("Xvfb", [
    "-displayfd", "3", "-screen", "0", `${width}x${height}x${depth}`, "-nolisten", "tcp", "-noreset", "-br",
  ], { name: "Xvfb", extraFds: 1 });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.child.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.trim());
    });
    xvfb.exited.then(() => reject(xvfb.failure("ended before it chose a display")));
    setTimeout(() => reject(xvfb.failure("chose no display within 10 s")), 10000).unref();
  });
  return { program: xvfb, display: `:${number}` };
}

async function startWindowManager(session) {
  const wm = session.spawn("openbox", ["--config-file", OPENBOX_RC, "--sm-disable"], { name: "openbox" });
  await until("the window manager", async () => {
    if (!wm.running) throw wm.failure("ended");
    const { stdout } = await session.run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]);
    return /window id/.test(stdout);
  });
  // Openbox announces itself before its event loop runs, and a window mapped in between is
  // left unmanaged and unmapped; it is ready once a probe window gets managed.
  const windows = new Windows(session);
  await until("the window manager to manage windows", async () => {
    if (!wm.running) throw wm.failure("ended");
    const title = `zr-wm-probe-${Date.now()}`;
    const probe = session.spawn("xlogo", ["-geometry", "1x1+0+0", "-title", title], { name: "window manager probe", afterExit: null });
    try {
      return await until("the probe window", async () => {
        const [id] = await windows.search({ name: `^${title}$` });
        return id !== undefined && (await windows.list()).includes(id);
      }, { timeoutMs: 2000 }).catch(() => false);
    } finally {
      await probe.stop();
      await windows.settle();
    }
  }, { timeoutMs: 20000 });
  return wm;
}

const WM_STATES = { 0: "Withdrawn", 1: "Normal", 3: "Iconic" };

// Window ids are numbers; every call runs the X tools inside the session.
class Windows {
  constructor(session) {
    this.session = session;
  }

  async tool(cmd, args) {
    return this.session.check(cmd, args);
  }

  // Ids of windows matching one of `name`, `className`, `classname` (regular expressions, as
  // xdotool reads them) and/or `pid`; `visible` keeps only mapped ones.
  async search({ name, className, classname, pid, visible = false } = {}) {
    const args = ["search"];
    if (visible) args.push("--onlyvisible");
    if (pid !== undefined) args.push("--pid", String(pid));
    const patterns = [["--name", name], ["--class", className], ["--classname", classname]].filter(([, v]) => v !== undefined);
    if (patterns.length > 1) throw new Error("search takes one of name, className and classname");
    if (patterns.length) args.push(patterns[0][0], patterns[0][1] instanceof RegExp ? patterns[0][1].source : patterns[0][1]);
    // A window that goes while xdotool walks the tree fails the walk with BadWindow; the next
    // walk no longer meets it.
    for (let attempt = 1; ; attempt++) {
      const { code, stdout, stderr } = await this.session.run("xdotool", args);
      if (code === 0 || !stderr.trim()) return stdout.split("\n").filter(Boolean).map(Number);
      if (attempt === 5 || !/BadWindow/.test(stderr)) throw new Error(`xdotool ${args.join(" ")}: ${stderr.trim()}`);
    }
  }

  // The first matching window, waiting for one to appear.
  async find(query, timeoutMs = 10000) {
    return until(`a window matching ${JSON.stringify(query)}`, async () => (await this.search(query))[0], { timeoutMs, intervalMs: 100 });
  }

  // Position on the root window (inside the frame), size and map state, from xwininfo.
  async info(id) {
    const text = await this.tool("xwininfo", ["-id", String(id)]);
    const field = (label) => {
      const m = new RegExp(`${label}:\\s*(.*)`).exec(text);
      if (!m) throw new Error(`xwininfo printed no ${label} for ${id}`);
      return m[1].trim();
    };
    return {
      id,
      x: Number(field("Absolute upper-left X")),
      y: Number(field("Absolute upper-left Y")),
      width: Number(field("Width")),
      height: Number(field("Height")),
      mapState: field("Map State"),
      viewable: field("Map State") === "IsViewable",
    };
  }

  async geometry(id) {
    const { x, y, width, height } = await this.info(id);
    return { x, y, width, height };
  }

  async isViewable(id) {
    return (await this.info(id)).viewable;
  }

  async name(id) {
    return (await this.tool("xdotool", ["getwindowname", String(id)])).replace(/\n$/, "");
  }

  // WM_STATE (Normal, Iconic, Withdrawn or null without one), the _NET_WM_STATE atoms and
  // the frame extents that the window manager set.
  async state(id) {
    const text = await this.tool("xprop", ["-id", String(id), "WM_STATE", "_NET_WM_STATE", "_NET_FRAME_EXTENTS"]);
    const wm = /window state:\s*(\w+)/.exec(text);
    const net = /_NET_WM_STATE\(ATOM\) =(.*)/.exec(text);
    const frame = /_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)/.exec(text);
    return {
      wmState: wm ? (WM_STATES[wm[1]] ?? wm[1]) : null,
      net: net ? net[1].split(",").map((s) => s.trim()).filter(Boolean) : [],
      frame: frame ? { left: +frame[1], right: +frame[2], top: +frame[3], bottom: +frame[4] } : null,
    };
  }

  // WM_CLASS as [instance, class], or null without one.
  async wmClass(id) {
    const text = await this.tool("xprop", ["-id", String(id), "WM_CLASS"]);
    const m = /WM_CLASS\(STRING\) = "(.*)", "(.*)"/.exec(text);
    return m ? [m[1], m[2]] : null;
  }

  // Records from now on what the client that owns `window` asks for the atom-list property
  // `property` of any of its windows (see PropertyRequests). Resolves once the recording runs.
  async recordRequests(window, property) {
    const recorder = this.session.spawn(propertyRequestsPath(), [String(window), property], { name: `${property} requests` });
    await recorder.waitForLine(/^recording$/, 10000, { stream: "stdout" });
    return new PropertyRequests(recorder);
  }

  // Waits until the window manager has let go of every window that is gone. The X server gives
  // a new client the window ids of one that just left, so a window manager still holding a gone
  // window would take a new window for it (its old frame, size and place).
  async settle(timeoutMs = 5000) {
    await until("the window manager to let go of closed windows", async () => {
      const tree = await this.tool("xwininfo", ["-root", "-tree"]);
      const present = new Set((tree.match(/0x[0-9a-f]+/gi) || []).map((h) => Number.parseInt(h, 16)));
      return (await this.list()).every((id) => present.has(id));
    }, { timeoutMs, intervalMs: 20 });
  }

  // Managed top-level windows, in the window manager's order.
  async list() {
    const text = await this.tool("xprop", ["-root", "_NET_CLIENT_LIST"]);
    return (text.match(/0x[0-9a-f]+/gi) || []).map((h) => Number.parseInt(h, 16));
  }

  async active() {
    const { code, stdout } = await this.session.run("xdotool", ["getactivewindow"]);
    return code === 0 && stdout.trim() ? Number(stdout.trim()) : null;
  }

  // Shows (de-iconifies), raises and focuses the window, and waits until it is so.
  async activate(id, timeoutMs = 10000) {
    await this.tool("xdotool", ["windowactivate", "--sync", String(id)]);
    await this.waitFor(id, "active", async (info, state) => info.viewable && state.wmState === "Normal" && (await this.active()) === id, timeoutMs);
  }

  async move(id, x, y) {
    await this.tool("xdotool", ["windowmove", "--sync", String(id), String(x), String(y)]);
  }

  async resize(id, width, height) {
    await this.tool("xdotool", ["windowsize", "--sync", String(id), String(width), String(height)]);
  }

  // Iconifies the window and waits until the window manager has.
  async minimize(id, timeoutMs = 10000) {
    await this.tool("xdotool", ["windowminimize", "--sync", String(id)]);
    await this.waitFor(id, "minimised", (info, state) => !info.viewable && state.wmState === "Iconic" && state.net.includes("_NET_WM_STATE_HIDDEN"), timeoutMs);
  }

  // Unmaps the window from outside, as another client may: the window manager lets go of it
  // and the program finds it hidden without having hidden it. Resolves once it is unmapped.
  async unmap(id, timeoutMs = 10000) {
    await this.tool("xdotool", ["windowunmap", "--sync", String(id)]);
    return this.waitFor(id, "unmapped", (info) => info.mapState === "IsUnMapped", timeoutMs);
  }

  // The smallest size the program allows (WM_NORMAL_HINTS), { width, height }, or null when
  // it sets none.
  async minimumSize(id) {
    const text = await this.tool("xprop", ["-id", String(id), "WM_NORMAL_HINTS"]);
    const m = /program specified minimum size: (\d+) by (\d+)/.exec(text);
    return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
  }

  // Asks the window manager to close the window (WM_DELETE_WINDOW to the program), as a
  // user's click on the close button does; `xdotool windowkill` would end the client instead.
  async close(id) {
    await this.tool("wmctrl", ["-i", "-c", `0x${id.toString(16)}`]);
  }

  // A click at a point of the screen, or of the window `window` (its own coordinates).
  async click(x, y, { button = 1, window } = {}) {
    let at = { x, y };
    if (window !== undefined) {
      const g = await this.geometry(window);
      at = { x: g.x + x, y: g.y + y };
    }
    // `mousemove --sync` to where the pointer already is waits some 15 s for a motion that
    // never comes.
    const here = await this.tool("xdotool", ["getmouselocation", "--shell"]);
    const moved = !new RegExp(`^X=${at.x}$`, "m").test(here) || !new RegExp(`^Y=${at.y}$`, "m").test(here);
    const move = moved ? ["mousemove", "--sync", String(at.x), String(at.y)] : [];
    await this.tool("xdotool", [...move, "click", String(button)]);
  }

  // The pointer through `points` ({ x, y } of the screen, or of the window `window`; they may
  // lie outside it), 50 ms apart: with `button` held from the first point to the last (a drag),
  // or with none pressed (button 0).
  async drag(points, { button = 1, window } = {}) {
    const origin = window === undefined ? { x: 0, y: 0 } : await this.geometry(window);
    const moves = points.map(({ x, y }) => ["mousemove", String(origin.x + x), String(origin.y + y)]);
    const [first, ...rest] = moves;
    const args = [...first, ...(button ? ["mousedown", String(button)] : [])];
    for (const move of rest) args.push("sleep", "0.05", ...move);
    if (button) args.push("mouseup", String(button));
    await this.tool("xdotool", args);
  }

  // Key presses (xdotool names: "ctrl+q", "Escape") to the focused window.
  async key(...keys) {
    await this.tool("xdotool", ["key", "--clearmodifiers", ...keys]);
  }

  async type(text) {
    await this.tool("xdotool", ["type", "--clearmodifiers", "--delay", "20", text]);
  }

  // Waits until `probe(info, state)` holds for the window, and resolves with its info.
  async waitFor(id, what, probe, timeoutMs = 10000) {
    return until(`window ${id} ${what}`, async () => {
      const info = await this.info(id);
      return (await probe(info, await this.state(id))) ? info : null;
    }, { timeoutMs, intervalMs: 100 });
  }

  // Watches the window's area frame by frame from now on (ffmpeg's X11 grab, `fps` frames a
  // second, without the pointer) and resolves with the first frame for which `probe(image)`
  // holds, as { image, index } (index 0: the first frame grabbed), or with null when the
  // grab ends or `timeoutMs` passes first.
  async firstFrame(id, probe, { fps = 30, timeoutMs = 30000 } = {}) {
    const g = await this.geometry(id);
    const size = g.width * g.height * 3;
    const grab = this.session.spawn("ffmpeg", [
      "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-framerate", String(fps),
      "-video_size", `${g.width}x${g.height}`, "-i", `${this.session.display}+${g.x},${g.y}`,
      "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1",
    ], { name: "ffmpeg x11grab", binaryStdout: true });
    return new Promise((resolve) => {
      let pending = Buffer.alloc(0);
      let index = 0;
      let done = false;
      const finish = (value) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        grab.stop().finally(() => resolve(value));
      };
      const timer = setTimeout(() => finish(null), timeoutMs);
      grab.child.stdout.on("data", (chunk) => {
        pending = Buffer.concat([pending, chunk]);
        while (!done && pending.length >= size) {
          const image = new Image(g.width, g.height, Buffer.from(pending.subarray(0, size)));
          pending = pending.subarray(size);
          if (probe(image)) finish({ image, index });
          index += 1;
        }
      });
      grab.exited.then(() => finish(null));
    });
  }

  // The screen as the user sees it, or the part a window covers; written as PNG to `file`.
  async screenshot(file, window) {
    const image = parseXwd(await this.session.check("xwd", ["-root", "-silent"], { binary: true }));
    const shot = window === undefined ? image : image.crop(await this.geometry(window));
    if (file) shot.writePng(file);
    return shot;
  }
}

// A client's requests for one property, as zr-property-requests reports them. What the client
// asks can differ from what the property holds: a window manager may rewrite it.
class PropertyRequests {
  constructor(recorder) {
    this.recorder = recorder;
  }

  // The first request for `window` since the recording began: { window, mode ("replace",
  // "prepend", "append" or "delete"), atoms }.
  async waitFor(window, timeoutMs = 10000) {
    const match = await this.recorder.waitForLine(new RegExp(`^${window} `), timeoutMs, { stream: "stdout" });
    return parseRequest(match.input);
  }
}

function parseRequest(text) {
  const [window, mode, ...atoms] = text.split(" ");
  return { window: Number(window), mode, atoms };
}

module.exports = { startXvfb, startWindowManager, Windows };
