"use strict";
// Stand-ins for the page's detached pictures (`new Image()`) and its audio elements' play().
// A picture settles on the page's clock as `pictures.rule(address)` says: `{ ok, after }`
// (loaded or failed after `after` ms) or "hold" (until `pictures.release(address, ok)`).

function installPictures(page) {
  const pictures = {
    made: [],
    held: [],
    rule: () => ({ ok: true, after: 20 }),
    addresses: () => pictures.made.map((picture) => picture.address),
    release(address, ok = true) {
      for (const picture of pictures.held.filter((held) => held.address === address)) {
        pictures.held.splice(pictures.held.indexOf(picture), 1);
        picture.finish(ok);
      }
    },
  };
  class Picture {
    constructor() {
      this.onload = null;
      this.onerror = null;
      this.address = "";
      pictures.made.push(this);
    }

    get src() {
      return this.address;
    }

    set src(value) {
      this.address = String(value);
      const outcome = pictures.rule(this.address);
      if (outcome === "hold") pictures.held.push(this);
      else page.window.setTimeout(() => this.finish(outcome.ok), outcome.after ?? 0);
    }

    finish(ok) {
      const handler = ok ? this.onload : this.onerror;
      if (handler) handler.call(this, { type: ok ? "load" : "error" });
    }
  }
  page.window.Image = Picture;
  return pictures;
}

// Records the source of every play() of an audio or video element, detached ones included;
// `refuse` makes it reject as the web view's autoplay policy would. An accepted play() goes on
// to the play() installed before (the media fake of fakes/media.js).
function installMediaPlay(page) {
  const played = { sources: [], refuse: false };
  const proto = page.window.HTMLMediaElement.prototype;
  const before = proto.play;
  proto.play = function play() {
    played.sources.push(this.getAttribute("src"));
    if (played.refuse) return Promise.reject(new page.window.DOMException("refused", "NotAllowedError"));
    return before.call(this);
  };
  return played;
}

module.exports = { installPictures, installMediaPlay };
