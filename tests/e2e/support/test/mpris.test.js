"use strict";
// The media-control wrappers drive a scripted MPRIS player through the real playerctl.
const assert = require("node:assert/strict");
const { before, after, test } = require("node:test");
const { startSession, gv, parseMetadata } = require("..");

const ROOT = "org.mpris.MediaPlayer2";
const PLAYER = "org.mpris.MediaPlayer2.Player";
const PATH = "/org/mpris/MediaPlayer2";

const METADATA = gv.raw(`{'mpris:trackid': <objectpath '/org/zentrova/track/1'>, 'xesam:title': <'1999'>,
  'xesam:artist': <['Solo']>, 'xesam:album': <"It's an album">, 'mpris:length': <int64 215000000>,
  'mpris:artUrl': <'https://127.0.0.1:47810/art.png'>, 'xesam:genre': <['Pop', 'Rock, Live']>}`.replace(/\n\s*/g, " "));

let session;
let peer;
before(async () => {
  session = await startSession({ display: false, audio: false });
  const can = Object.fromEntries(["CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"].map((k) => [k, true]));
  peer = await session.startPeer({
    name: `${ROOT}.zentrova`,
    objects: [{
      path: PATH,
      interfaces: [ROOT, PLAYER],
      properties: {
        [ROOT]: { Identity: "ZENTROVA Radio", CanQuit: false, CanRaise: true, HasTrackList: false },
        [PLAYER]: { ...can, PlaybackStatus: "Paused", Metadata: METADATA, Volume: 1, Position: gv.int64(0), Rate: 1 },
      },
    }],
  });
});
after(() => session.stop());

test("the player is listed, with its status and metadata", async () => {
  assert.deepEqual(await session.players(), ["zentrova"]);
  const player = session.mpris("zentrova");
  assert.equal(await player.status(), "Paused");
  assert.deepEqual(await player.metadata(), {
    "mpris:trackid": "/org/zentrova/track/1",
    "xesam:title": "1999",
    "xesam:artist": ["Solo"],
    "xesam:album": "It's an album",
    "mpris:length": 215000000,
    "mpris:artUrl": "https://127.0.0.1:47810/art.png",
    "xesam:genre": ["Pop", "Rock, Live"],
  });
});

test("each button calls its MPRIS method", async () => {
  const player = session.mpris("zentrova");
  const before = peer.mark();
  await player.playPause();
  await player.play();
  await player.pause();
  await player.stop();
  await player.next();
  await player.previous();
  const calls = await peer.waitForCalls(6, { after: before, where: (c) => c.interface === PLAYER });
  const members = calls.map((c) => c.member);
  assert.deepEqual(members, ["PlayPause", "Play", "Pause", "Stop", "Next", "Previous"]);
});

test("status and metadata changes are waited for", async () => {
  const player = session.mpris("zentrova");
  const waiting = player.waitForStatus("Playing", 5000);
  await peer.setProperty(PATH, PLAYER, "PlaybackStatus", "Playing");
  await waiting;
  const metadata = player.waitForMetadata("with the next title", (m) => m["xesam:title"] === "Next song", 5000);
  await peer.setProperty(PATH, PLAYER, "Metadata", gv.raw("{'mpris:trackid': <objectpath '/t/2'>, 'xesam:title': <'Next song'>}"));
  assert.deepEqual(await metadata, { "mpris:trackid": "/t/2", "xesam:title": "Next song" });
  await assert.rejects(player.waitForStatus("Stopped", 300), /timed out after 300 ms waiting for zentrova to be Stopped/);
});

test("a player that is not there fails loudly", async () => {
  await assert.rejects(session.mpris("nobody").status(), /playerctl -p nobody status exited with 1/);
});

test("playerctl's metadata table reads into an object", () => {
  const text = "zentrova xesam:artist   A\nzentrova xesam:artist   B\nzentrova xesam:title    \nzentrova mpris:length   5\n";
  assert.deepEqual(parseMetadata(text), { "xesam:artist": ["A", "B"], "xesam:title": "", "mpris:length": 5 });
});
