"use strict";
// The mini player's page: it mirrors what the main page reports (cover, station line, play or
// pause) and its buttons drive the main page and bring its window back.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { colourDistance, sleep, until } = require("../support");
const { startPlayer, artifactsDir, assertOnlyPlayer } = require("./player");
const {
  COVER_INNER, STATION_LINE, TRAY_MENU, findMini, waitShown, waitHidden, playButton, toggleIcon, pictureMiddle,
  changedShare, ownLines,
} = require("./desk");

test("the mini player mirrors the main page and drives it", async (t) => {
  const player = await startPlayer(t);
  const { session, tray, main, app, mpris, radio } = player;
  const shots = artifactsDir("desk-mini");
  let mini;
  let shotCount = 0;

  // Hovering lightens a button: the pointer rests on the empty desktop between clicks.
  const pointerAway = () => session.check("xdotool", ["mousemove", "--sync", "1270", "500"]);
  const look = (name) => session.screenshot(path.join(shots, `${String(++shotCount).padStart(2, "0")}-${name}.png`), mini);
  const waitForLook = (what, probe, timeoutMs = 15000) =>
    until(`the mini player to show ${what}`, async () => {
      const shot = await session.screenshot(undefined, mini);
      return probe(shot) ? shot : null;
    }, { timeoutMs, intervalMs: 200 });
  const clickButton = async (offset) => {
    const button = playButton(await look("before-click"));
    assert.ok(button, "no play button in the mini player");
    await session.windows.click(Math.round(button.cx + offset), Math.round(button.cy), { window: mini });
    await pointerAway();
  };
  const STEP = 19 + 10 + 15; // from the play button's middle to the middle of a step button
  const coverMatches = async (artUrl, name) => {
    const picture = await radio.get(artUrl);
    assert.equal(picture.status, 200, artUrl);
    return pictureMiddle(picture.bytes, session.dirs.root, name);
  };

  let restingCover;
  let restingStation;

  await t.test("before anything plays it shows its defaults and the play triangle", async () => {
    await tray.activate(1200, 1010);
    mini = await findMini(session, app, main);
    await waitShown(session, mini);
    // Shown first with its ground only, until the page paints.
    await waitForLook("the play triangle", (s) => toggleIcon(s) === "play");
    const shot = await look("resting");
    assert.equal(toggleIcon(shot), "play");
    restingCover = shot.meanColour(COVER_INNER);
    restingStation = shot.crop(STATION_LINE);
    assert.equal(await mpris.status(), "Stopped");
    await assertOnlyPlayer(session, "with the mini window open");
  });

  await t.test("a station that starts shows its cover and the pause bars", async () => {
    await mpris.play();
    await mpris.waitForStatus("Playing", 20000);
    const metadata = await mpris.waitForMetadata("with a cover", (m) => /^https:/.test(m["mpris:artUrl"] || ""));
    const expected = await coverMatches(metadata["mpris:artUrl"], "cover-1.png");
    const shot = await waitForLook("the station's cover and the pause bars", (s) =>
      toggleIcon(s) === "pause" && colourDistance(s.meanColour(COVER_INNER), expected) < 30);
    assert.ok(colourDistance(shot.meanColour(COVER_INNER), restingCover) > 60, "the cover still looks like the default icon");
    assert.ok(await session.windows.isViewable(mini), "the mini window went away");
    await assertOnlyPlayer(session, "while a station plays with the mini window open");
    await look("playing");
    // The tray's tooltip names the song the media controls show; the menu stays as it was.
    await until("the tooltip to name the song", async () => {
      const { "xesam:title": title, "xesam:artist": [artist] = [] } = await mpris.metadata();
      return Boolean(title && artist) && (await tray.toolTip()).title === `ZENTROVA Radio\n${artist} \u2013 ${title}`;
    });
    assert.deepEqual((await (await tray.menu()).items()).map((i) => i.text), TRAY_MENU.map(([, text]) => text));
  });

  await t.test("its play button pauses and plays again", async () => {
    await clickButton(0);
    await mpris.waitForStatus("Paused");
    await waitForLook("the play triangle", (s) => toggleIcon(s) === "play");
    await clickButton(0);
    await mpris.waitForStatus("Playing", 20000);
    await waitForLook("the pause bars", (s) => toggleIcon(s) === "pause");
  });

  await t.test("its next and previous buttons change the station, and the mini player follows", async () => {
    const first = await mpris.metadata();
    await clickButton(STEP);
    const second = await mpris.waitForMetadata("of another station", (m) => m["xesam:album"] && m["xesam:album"] !== first["xesam:album"]);
    const expected = await coverMatches(second["mpris:artUrl"], "cover-2.png");
    await waitForLook("the next station's cover and name", (s) =>
      colourDistance(s.meanColour(COVER_INNER), expected) < 30 && changedShare(s.crop(STATION_LINE), restingStation) > 0.01);
    await mpris.waitForStatus("Playing", 20000);

    await clickButton(-STEP);
    await mpris.waitForMetadata("of the first station again", (m) => m["xesam:album"] === first["xesam:album"]);
    await look("previous-station");
  });

  await t.test("its open button brings the hidden main window back and hides the mini player", async () => {
    await session.windows.activate(main);
    await waitHidden(session, mini);
    await session.check("xdotool", ["windowminimize", String(main)]);
    await until("the main window to leave the taskbar", async () => !(await session.windows.list()).includes(main));
    assert.equal(await session.windows.isViewable(main), false);

    await sleep(400); // clear of the re-open guard after the hiding above
    await tray.activate(1200, 1010);
    await waitShown(session, mini);
    const after = app.mark();
    await session.windows.click(315, 25, { window: mini });
    await app.waitForLine(/^\[tray\] open window$/, 10000, { stream: "stderr", after });
    await session.windows.waitFor(main, "shown, restored and focused", async (info, state) =>
      info.viewable && state.wmState === "Normal" && !state.net.includes("_NET_WM_STATE_HIDDEN") &&
      (await session.windows.active()) === main);
    await waitHidden(session, mini);
    assert.deepEqual(ownLines(app, after), ["[tray] open window"]);
    assert.equal(await mpris.status(), "Playing");
  });
});
