"use strict";
// A first start without preferences and then the media keys, in one program: the stations come
// from the radio host and the dial rests on the lowest id, the tray starts it, the tooltip and
// the media controls follow the song the stand-in plays (a new song only once it can be heard),
// and next, previous, play-pause and stop act on the stations in dial order.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { startSession, loudness, sleep, until } = require("../support");
const { STATIONS } = require("../../../tools/dev-radio/lib/catalog");
const { startPlayer, artifactsDir, prefsFile } = require("./player");
const {
  Page, LAYOUT, changedShare, onAir, tooltipFor, waitForTooltip, nextRegularPoll, waitForLevel, rootAbove,
} = require("./play-page");

const AGENT = "ZENTROVA-Radio-Desktop";
const byPage = (e) => e.userAgent === AGENT;
const root = (id) => STATIONS.find((s) => s.id === id).sound.root;
// The dial from left to right: the stations' fixed spots, the one without a fixed spot (9) on
// the first free spot at 89.5 MHz.
const DIAL = [2, 9, 4, 5, 6];

// The play button's white disc in the readout row (the peek overlay covers it while it is up),
// and a dial window whose needle has not moved between two screenshots.
const playButtonShows = (shot) => {
  let white = 0;
  for (let yy = LAYOUT.playButton.y - 26; yy < LAYOUT.playButton.y + 26; yy++) {
    for (let xx = LAYOUT.playButton.x - 26; xx < LAYOUT.playButton.x + 26; xx++) {
      const c = shot.pixel(xx, yy);
      if (Math.min(c.r, c.g, c.b) > 245) white++;
    }
  }
  return white > 1500;
};
const stillDial = (a, b) => changedShare(a, b, LAYOUT.scale) < 0.002;

test("first start, the tray's Play / Pause and the media keys", async (t) => {
  const session = await startSession({ t });
  assert.equal(session.readConfig(prefsFile()), null, "a fresh session has no preferences");
  const p = await startPlayer(t, { session });
  const page = new Page(p, artifactsDir("play-first-start"));
  const { radio, tray, mpris } = p;
  const stations = (await radio.get(`${radio.urls.radio}/api/stations`)).json();
  const lowest = Math.min(...stations.map((s) => s.id));
  const station = (id) => stations.find((s) => s.id === id);
  const streamOf = (id, since) => radio.waitForRequest({ host: "radio", path: new RegExp(`^/listen/${station(id).shortcode}/`), since }, 15000);

  await t.test("the stations and the first cover come from the servers", async () => {
    const list = radio.requests({ host: "radio", path: "/api/stations", method: "GET", where: byPage });
    assert.ok(list.some((e) => e.query === "hydrate=1" && e.status === 200), "the page asked for the hydrated station list");
    const polls = radio.requests({ host: "radio", path: "/api/nowplaying", where: byPage });
    assert.ok(polls.length > 0 && polls.every((e) => /^t=\d{13}$/.test(e.query)), JSON.stringify(polls.map((e) => e.query)));

    // The dial rests on the lowest id: the tune writes it, before anything plays.
    const prefs = await session.waitForConfig(prefsFile(), (v) => "zr_station" in v);
    assert.equal(prefs.zr_station, String(lowest), "the dial's station in prefs.json");
    assert.equal((await tray.toolTip()).title, "ZENTROVA Radio", "the tooltip before anything plays");
    assert.equal(await mpris.status(), "Stopped", "the media controls before anything plays");

    // The first cover: the music host's record of the start station's song, then its picture.
    const lookup = radio.requests({ host: "music", path: /^\/api\/v1\/song\//, where: byPage })[0];
    assert.ok(lookup, "the page asked the music host for a song");
    const key = decodeURIComponent(lookup.path.slice("/api/v1/song/".length));
    const entry = (await radio.get(`${radio.urls.radio}/api/nowplaying/${lowest}`)).json();
    const songs = [entry.now_playing.song, ...entry.song_history.map((h) => h.song)];
    const song = songs.find((s) => s.id === key);
    assert.ok(song, `the first lookup ${key} is a song of station ${lowest}`);
    const answer = await radio.get(`${radio.urls.music}/api/v1/song/${encodeURIComponent(key)}`);
    const body = answer.status === 200 ? answer.json() : {};
    const record = Array.isArray(body.data) ? body.data[0] : body.data || (body.album_cover || body.artist_image ? body : null);
    const cover = (record && (record.album_cover || record.artist_image)) || song.art;
    const coverPath = new URL(cover).pathname;
    assert.ok(radio.requests({ path: coverPath, where: byPage }).length > 0, `the first cover ${cover} was fetched`);
    assert.ok(radio.requests({ host: "music", path: /^\/media\//, where: byPage, status: 200 }).length > 0, "pictures came from the music host");
  });

  await t.test("Play / Pause in the tray plays the station, and the tray and the media controls show its song", async () => {
    // The start jingle is over first, so that only the station is heard.
    await waitForLevel(session, { silent: true, timeoutMs: 20000 });
    const since = radio.mark();
    await (await tray.menu()).click("Play / Pause");
    const stream = await streamOf(lowest, since);
    assert.match(stream.query, /(^|&)nov=\d{13}$/);
    await mpris.waitForStatus("Playing");
    await waitForLevel(session);
    const file = await session.audio.record(2);
    assert.ok((await loudness(file)).rms > 0.05, "the station is heard");
    const above = await rootAbove(file, root(lowest), root(9));
    assert.ok(above > 15, `this station's tone stands ${above.toFixed(1)} dB above another's`);

    // The tooltip follows the stand-in's song on air (a song change lags by the player's lag).
    const { song, meta } = await until("the tray and the media controls to show the song on air", async () => {
      const now = await onAir(radio, lowest);
      const [{ title }, metadata] = await Promise.all([tray.toolTip(), mpris.metadata()]);
      return title === tooltipFor(now) && metadata["xesam:title"] === now.title ? { song: now, meta: metadata } : null;
    }, { timeoutMs: 15000, intervalMs: 200 });
    assert.deepEqual(meta["xesam:artist"], [song.artist]);
    assert.equal(meta["xesam:album"], station(lowest).name);
    const art = meta["mpris:artUrl"];
    assert.ok(art.startsWith(`${radio.urls.radio}/`) || art === `${radio.urls.web}/apple-icon.png`, art);
    // The radio host's dot (the music host's turns red for the songs it does not know).
    assert.equal((await page.statusDots())[0], "green", "the radio host answered the page");
  });

  await t.test("a new song shows once it can be heard, after the poll that reports it", async () => {
    // The advance comes just before a regular poll and at the start of a second (the stand-in
    // counts whole seconds), so that the poll knows the new song before the player's lag (at
    // least 1.5 s) has passed since its start. A poll that comes later switches at once and
    // proves nothing: then a later poll is tried.
    for (let attempt = 1; ; attempt++) {
      const due = await until("two regular polls logged", () => nextRegularPoll(radio, 2500), { timeoutMs: 25000, intervalMs: 500 });
      const advanceAt = Math.floor((due - 250) / 1000) * 1000 + 20;
      const current = await onAir(radio, lowest);
      const endsAt = (current.played_at + current.duration) * 1000;
      // A song that ends on its own about then would switch as well; wait for a later poll.
      if (endsAt > advanceAt - 3000 && endsAt < advanceAt + 6000 && attempt < 4) {
        await sleep(Math.max(0, endsAt + 3000 - Date.now()));
        continue;
      }
      await sleep(Math.max(0, advanceAt - Date.now()));
      const before = (await tray.toolTip()).title;
      const since = radio.mark();
      await radio.advance(lowest);
      const song = await onAir(radio, lowest);
      assert.notEqual(tooltipFor(song), before);
      const shown = await waitForTooltip(tray, (title) => title !== before, 20000);
      assert.equal(shown.title, tooltipFor(song));
      const poll = radio.requests({ path: "/api/nowplaying", since, where: byPage })[0];
      assert.ok(poll, "a poll reported the new song");
      const polledAt = Date.parse(poll.time);
      const startedAt = song.played_at * 1000;
      if (polledAt >= startedAt + 1400 && attempt < 3) continue;
      assert.ok(polledAt < startedAt + 1400, `the poll came ${polledAt - startedAt} ms after the song's start, after the lag`);
      assert.ok(shown.at > polledAt, `switched ${shown.at - polledAt} ms after the poll`);
      assert.ok(shown.at >= startedAt + 1400, `switched ${shown.at - startedAt} ms after the song's start, before the lag was over`);
      assert.equal((await mpris.metadata())["xesam:title"], song.title);
      return;
    }
  });

  await t.test("next and previous step along the dial, and the new station plays at once", async () => {
    const at = DIAL.indexOf(lowest);
    const steps = [["next", 1], ["previous", -1], ["previous", -1], ["next", 1]];
    let index = at;
    for (const [key, dir] of steps) {
      index = (index + dir + DIAL.length) % DIAL.length;
      const id = DIAL[index];
      const since = radio.mark();
      await mpris[key]();
      const stream = await streamOf(id, since);
      assert.match(stream.query, /(^|&)nov=\d{13}$/);
      await mpris.waitForMetadata(`album ${station(id).name}`, (m) => m["xesam:album"] === station(id).name);
      assert.equal(await mpris.status(), "Playing");
      if (id === 9) {
        await sleep(1500);
        const file = await session.audio.record(2);
        const above = await rootAbove(file, root(9), root(lowest));
        assert.ok(above > 6, `${key}: station 9's tone stands ${above.toFixed(1)} dB above another's`);
      }
    }
    assert.equal(p.prefs().zr_station, String(DIAL[index]));
  });

  await t.test("play-pause pauses and resumes, stop stops, the tray's Play / Pause plays again", async () => {
    await mpris.playPause();
    await mpris.waitForStatus("Paused");
    await waitForLevel(session, { silent: true });
    assert.ok((await loudness(await session.audio.record(1))).rms < 0.001, "paused is silent");

    let since = radio.mark();
    await mpris.playPause();
    await mpris.waitForStatus("Playing");
    await streamOf(lowest, since);
    await waitForLevel(session);

    await mpris.stop();
    await mpris.waitForStatus("Paused");
    await waitForLevel(session, { silent: true });
    assert.ok((await loudness(await session.audio.record(1))).rms < 0.001, "stopped is silent");

    since = radio.mark();
    await (await tray.menu()).click("Play / Pause");
    await mpris.waitForStatus("Playing");
    await streamOf(lowest, since);
    await waitForLevel(session);
    assert.ok((await loudness(await session.audio.record(1))).rms > 0.05, "playing again");
  });

  await t.test("drags of the wheel released above the window let it go: the dial settles, the bare pointer turns nothing", async () => {
    const before = p.prefs().zr_station;
    const { x, y } = LAYOUT.wheel;
    // The peek overlay lies over the readout row while the wheel is held or moving, and goes
    // down once it rests: then the play button's white disc shows, and the dial stands still.
    const atRest = (what) => {
      let last = null;
      return until(what, async () => {
        const shot = await page.shot();
        const still = last && stillDial(last, shot);
        last = shot;
        return still && playButtonShows(shot) ? shot : null;
      }, { timeoutMs: 12000, intervalMs: 400 }).catch(() => page.fail(what));
    };
    // To the left raises the needle; then over the page and out of the window's top, where
    // the button is released. Twice: a second drag used to keep the wheel held.
    for (const round of [1, 2]) {
      await session.windows.drag([{ x, y }, { x: x - 60, y }, { x: x - 100, y: 300 }, { x: x - 120, y: -10 }], { window: p.main });
      const rest = await atRest(`drag ${round}: the wheel to come to rest`);
      await session.windows.drag([{ x: 40, y }, { x: 150, y }, { x: 260, y }, { x: 390, y }, { x: 300, y: y - 30 }], { button: 0, window: p.main });
      await sleep(1500);
      const after = await page.shot(`dial-after-bare-moves-${round}`);
      assert.ok(stillDial(rest, after), `drag ${round}: the bare pointer moved the needle`);
      assert.ok(playButtonShows(after), `drag ${round}: the bare pointer brought the peek overlay up`);
    }
    assert.notEqual(p.prefs().zr_station, before, "the dial settled on another station");
    assert.equal(await mpris.status(), "Playing", "the dial switches no sound");
  });
});
