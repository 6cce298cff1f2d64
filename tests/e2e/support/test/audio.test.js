"use strict";
// Sound played into the session's null sink is recorded and measured: a tone is loud, silence
// is silent, the band measure tells a low tone from a high one, and the streams playing are
// listed, a corked one as corked.
const assert = require("node:assert/strict");
const path = require("node:path");
const { before, after, test } = require("node:test");
const { startSession, loudness, bandLevel, bandLevels, makeTone, until } = require("..");

let session;
before(async () => {
  session = await startSession({ display: false, dbus: false });
});
after(() => session.stop());

const file = (name) => path.join(session.dirs.root, name);

// Plays a tone into the session and records `seconds` of it once it is playing.
async function recordTone(frequency, seconds = 1) {
  const tone = await makeTone(file(`tone-${frequency}.wav`), { frequency, seconds: seconds + 4, volume: 0.5 });
  const player = session.spawn("paplay", [tone]);
  try {
    await session.audio.waitForPlayback();
    return await session.audio.record(seconds);
  } finally {
    await player.stop();
  }
}

test("a tone played into the session records loud, silence records silent", async () => {
  const silence = await loudness(await session.audio.record(1));
  assert.equal(silence.seconds, 1);
  assert.ok(silence.rms < 0.001, `silence RMS ${silence.rms}`);

  const tone = await loudness(await recordTone(440, 1.5));
  assert.equal(tone.seconds, 1.5);
  // A sine at half scale: RMS 0.354, peak 0.5.
  assert.ok(tone.rms > 0.3 && tone.rms < 0.4, `tone RMS ${tone.rms}`);
  assert.ok(tone.peak > 0.45 && tone.peak < 0.55, `tone peak ${tone.peak}`);
  assert.ok(Math.abs(tone.rmsDb - -9) < 1, `tone level ${tone.rmsDb} dB`);
});

test("a recording of a length that is no whole number of samples ends", async () => {
  // 10.45 s is 1843380 bytes, but 10.45 × 176400 is a hair above that in floating point.
  const recorded = await loudness(await session.audio.record(10.45, { timeoutMs: 20000 }));
  assert.ok(Math.abs(recorded.seconds - 10.45) < 0.001, `${recorded.seconds} s`);
});

test("the band measure tells a 60 Hz tone from a 3 kHz tone", async () => {
  const bands = { low: [40, 80], high: [2000, 4000] };
  const low = await bandLevels(await recordTone(60), bands);
  const high = await bandLevels(await recordTone(3000), bands);
  assert.ok(low.low - low.high > 30, `60 Hz tone: ${JSON.stringify(low)}`);
  assert.ok(high.high - high.low > 30, `3 kHz tone: ${JSON.stringify(high)}`);
  // The whole tone falls into its band.
  assert.ok(Math.abs(low.low - -9) < 1.5, `60 Hz in its band: ${low.low} dB`);
  assert.ok(Math.abs(high.high - -9) < 1.5, `3 kHz in its band: ${high.high} dB`);
});

test("band levels follow the volume, open-ended bands included", async () => {
  const loud = await makeTone(file("loud.wav"), { frequency: 100, seconds: 1, volume: 0.5 });
  const quiet = await makeTone(file("quiet.wav"), { frequency: 100, seconds: 1, volume: 0.05 });
  const drop = (await bandLevel(loud, 0, 200)) - (await bandLevel(quiet, 0, 200));
  assert.ok(Math.abs(drop - 20) < 0.5, `a tenth of the volume is 20 dB less, measured ${drop}`);
  assert.ok((await bandLevel(loud, 1000, Infinity)) < -50, "nothing above 1 kHz");
});

test("the sound server lists what plays into it", async () => {
  assert.deepEqual(await session.audio.sinkInputs(), []);
  const tone = await makeTone(file("listed.wav"), { seconds: 5 });
  const player = session.spawn("paplay", ["--client-name=zr-listed", tone]);
  const inputs = await session.audio.waitForPlayback();
  assert.equal(inputs.length, 1);
  assert.match(inputs[0].format, /s16le 2ch 44100Hz/);
  await player.stop();
  await assert.rejects(loudness(file("missing.wav")), /sox/);
});

test("a stream the server has corked is listed as corked", async () => {
  // The server corks the streams of the role "music" while one of the role "phone" plays.
  const module = (await session.check("pactl", ["load-module", "module-role-cork", "trigger_roles=phone", "cork_roles=music"])).trim();
  const tone = await makeTone(file("corked.wav"), { seconds: 10 });
  const music = session.spawn("paplay", ["--property=media.role=music", tone]);
  let phone;
  try {
    assert.deepEqual((await session.audio.waitForPlayback()).map((input) => input.corked), [false]);
    phone = session.spawn("paplay", ["--property=media.role=phone", tone]);
    const inputs = await until("the music to be corked", async () => {
      const listed = await session.audio.sinkInputs();
      return listed.length === 2 && listed.some((input) => input.corked) ? listed : null;
    });
    assert.deepEqual(inputs.map((input) => input.corked), [true, false]);
  } finally {
    await phone?.stop();
    await music.stop();
    await session.check("pactl", ["unload-module", module]);
  }
});
