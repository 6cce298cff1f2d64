"use strict";
// The program as installed on a Linux desktop: `cmake --install` puts the binary, a desktop
// entry, the metainfo and the icons in place; the desktop finds the entry under the name that
// the media controls give, the running window carries the entry's window class, and the
// entry's command, as a launcher runs it, brings the running player back.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { Image, paths, until } = require("../support");
const { startPlayer, MPRIS_NAME } = require("./player");

// The keys of the [Desktop Entry] group.
function desktopEntry(text) {
  const keys = {};
  let group = null;
  for (const line of text.split("\n")) {
    const header = /^\[(.+)\]$/.exec(line);
    if (header) group = header[1];
    const pair = /^([A-Za-z0-9-]+(?:\[[^\]]+\])?)=(.*)$/.exec(line);
    if (pair && group === "Desktop Entry") keys[pair[1]] = pair[2];
  }
  return keys;
}

test("installed, the program is found through its desktop entry, icons and metainfo", async (t) => {
  const id = paths.appIdentifier();
  const prefix = fs.mkdtempSync(path.join(os.tmpdir(), "zr-install-"));
  t.after(() => fs.rmSync(prefix, { recursive: true, force: true }));
  execFileSync("cmake", ["--install", paths.buildDir(), "--prefix", prefix], { stdio: "ignore" });
  const share = path.join(prefix, "share");
  const entryFile = path.join(share, "applications", `${id}.desktop`);
  const entry = desktopEntry(fs.readFileSync(entryFile, "utf8"));

  assert.equal(entry.Name, "ZENTROVA Radio");
  for (const size of [32, 128, 256]) {
    const icon = Image.readPng(path.join(share, "icons", "hicolor", `${size}x${size}`, "apps", `${entry.Icon}.png`));
    assert.deepEqual([icon.width, icon.height], [size, size]);
  }
  const metainfo = fs.readFileSync(path.join(share, "metainfo", `${id}.metainfo.xml`), "utf8");
  assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${id.replace(/\./g, "\\.")}\\.desktop</launchable>`));
  assert.match(metainfo, /<release version="2\.11\.261020" date="\d{4}-\d{2}-\d{2}"\/>/);

  // The installed program, reached through PATH as a launcher reaches the entry's command.
  const env = { PATH: `${path.join(prefix, "bin")}:${process.env.PATH}`, XDG_DATA_DIRS: `${share}:/usr/share` };
  const { session, main, app } = await startPlayer(t, { program: path.join(prefix, "bin", "zentrova-radio"), env });

  const desktopName = await session.bus.getProperty(`org.mpris.MediaPlayer2.${MPRIS_NAME}`, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2", "DesktopEntry");
  assert.equal(`${desktopName}.desktop`, path.basename(entryFile), "the media controls name another desktop entry");

  const wmClass = /WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"/.exec(await session.check("xprop", ["-id", String(main), "WM_CLASS"]));
  assert.ok(wmClass, "the main window has no WM_CLASS");
  assert.equal(wmClass[2], entry.StartupWMClass, "the window's class is not the entry's StartupWMClass");
  assert.equal(wmClass[1], entry.StartupWMClass, "the window's instance name is not the entry's StartupWMClass");

  // A launch of the entry while the window is hidden in the tray brings it back, and no second
  // player or window comes up.
  assert.doesNotMatch(entry.Exec, /%[fFuU]/, "the entry asks the launcher for files it would ignore");
  await session.windows.close(main);
  await until("the main window to hide", async () => !(await session.windows.isViewable(main)), { timeoutMs: 10000 });
  await session.check("gio", ["launch", entryFile], { env });
  await session.windows.waitFor(main, "back after a launch of the entry", (info) => info.viewable);
  const windows = await session.windows.search({ name: "ZENTROVA Radio", visible: true });
  assert.deepEqual(windows, [main]);
  assert.ok(app.running);
});
