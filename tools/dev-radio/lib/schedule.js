"use strict";
// A station's rotation: which song is on air since when, and what played before. Times are
// whole unix seconds. A song's slot is its length rounded to whole seconds; the next song
// starts when the slot ends. AzuraCast reports `played_at` as the start plus its playback
// delay, the moment the song reaches listeners.

const PLAYBACK_DELAY = 5;
const MAX_HISTORY = 15;

class StationClock {
  constructor(station, nowSec) {
    this.songs = station.songs;
    this.historyLength = Math.min(station.historyLength, MAX_HISTORY);
    this.index = station.id % this.songs.length;
    // Start a few seconds into a song, a different point for every station.
    this.start = nowSec - PLAYBACK_DELAY - (3 + ((station.id * 7) % Math.max(1, this.slot(this.index) - 8)));
    this.shId = station.id * 1000 + 100;
    this.history = [];
    let start = this.start;
    for (let k = 1; k <= this.historyLength; k++) {
      const index = (((this.index - k) % this.songs.length) + this.songs.length) % this.songs.length;
      start -= this.slot(index);
      this.history.push({ index, start, shId: this.shId - k });
    }
  }

  slot(index) {
    return Math.round(this.songs[index].length);
  }

  nextIndex() {
    return (this.index + 1) % this.songs.length;
  }

  playedAt() {
    return this.start + PLAYBACK_DELAY;
  }

  // Rolls the rotation forward to `nowSec`.
  sync(nowSec) {
    while (nowSec >= this.start + this.slot(this.index)) {
      this.rollOver(this.start + this.slot(this.index));
    }
  }

  rollOver(start) {
    if (this.historyLength > 0) {
      this.history.unshift({ index: this.index, start: this.start, shId: this.shId });
      this.history.length = Math.min(this.history.length, this.historyLength);
    }
    this.index = this.nextIndex();
    this.start = start;
    this.shId += 1;
  }

  // The next song starts now and is audible at once (played_at = now).
  advance(nowSec) {
    this.sync(nowSec);
    this.rollOver(nowSec - PLAYBACK_DELAY);
  }

  // Moves the song on air so that it ends for listeners (played_at + duration) in `seconds`,
  // at most its whole length from now.
  endIn(nowSec, seconds) {
    this.sync(nowSec);
    this.start = Math.min(nowSec + seconds - PLAYBACK_DELAY - this.slot(this.index), nowSec - PLAYBACK_DELAY);
    this.sync(nowSec);
  }
}

module.exports = { StationClock, PLAYBACK_DELAY };
