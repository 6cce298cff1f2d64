"use strict";
// What a long-running page holds, counted from outside: event listeners still registered on
// objects that are alive, the harness's own records emptied into totals (so that they do not
// grow with the run), and one snapshot of every bounded thing.

// Counts listeners per target; a target that is collected takes its listeners with it.
function trackListeners(window, document) {
  const byTarget = new WeakMap();
  const targets = new Set();
  const note = (target, type, listener, options, adding) => {
    if (!listener) return;
    const capture = typeof options === "boolean" ? options : Boolean(options && options.capture);
    const key = type + (capture ? "/capture" : "");
    let entries = byTarget.get(target);
    if (!entries) {
      if (!adding) return;
      entries = new Map();
      byTarget.set(target, entries);
      targets.add(new WeakRef(target));
    }
    if (!entries.has(key)) entries.set(key, new Set());
    if (adding) entries.get(key).add(listener);
    else entries.get(key).delete(listener);
  };
  const wrap = (holder) => {
    const add = holder.addEventListener;
    const remove = holder.removeEventListener;
    holder.addEventListener = function (type, listener, options) {
      note(this, type, listener, options, true);
      return add.call(this, type, listener, options);
    };
    holder.removeEventListener = function (type, listener, options) {
      note(this, type, listener, options, false);
      return remove.call(this, type, listener, options);
    };
  };
  wrap(window.EventTarget.prototype);
  // The harness holds the document's own addEventListener (for DOMContentLoaded).
  if (Object.prototype.hasOwnProperty.call(document, "addEventListener")) wrap(document);
  return {
    // Listeners on targets still alive; call after a collection.
    live() {
      let count = 0;
      for (const ref of targets) {
        const target = ref.deref();
        if (!target) {
          targets.delete(ref);
          continue;
        }
        for (const set of byTarget.get(target).values()) count += set.size;
      }
      return count;
    },
  };
}

// Empties the harness's records of requests, log lines, pictures and bridge calls into
// `totals`, keeping the counts the run reports.
function drainRecords(page, totals) {
  const count = (name, amount) => {
    totals[name] = (totals[name] || 0) + amount;
  };
  for (const request of page.http.requests) {
    if (request.responseType === "blob") count("pictureRequests", 1);
    else if (request.url.includes("/nowplaying?")) count("nowPlayingRequests", 1);
    else if (request.url.includes("/stations?")) count("stationRequests", 1);
    else if (request.url.includes("/song/")) count("songRequests", 1);
    else if (request.url.endsWith("/like")) count("likeRequests", 1);
  }
  for (const entry of page.logs) {
    count(entry.level + "Lines", 1);
    for (const prefix of totals.watchedLines || []) {
      if (entry.text.startsWith(prefix)) count(prefix, 1);
    }
  }
  count("revoked", page.objectUrls.revoked.size);
  page.http.requests.length = 0;
  page.web.requests.length = 0;
  page.logs.length = 0;
  page.pictures.made.length = 0;
  page.played.sources.length = 0;
  page.media.calls.length = 0;
  page.prefs.calls.length = 0;
  page.objectUrls.revoked.clear();
}

// Blob addresses shown by the document: picture sources and inline background images.
function shownBlobs(document) {
  const shown = new Set();
  for (const img of document.images) {
    const src = img.getAttribute("src");
    if (src && src.startsWith("blob:")) shown.add(src);
  }
  for (const element of document.querySelectorAll("[style*='blob:']")) {
    for (const match of element.style.backgroundImage.matchAll(/blob:[^"')\s]+/g)) shown.add(match[0]);
  }
  return shown;
}

// The blob addresses still valid, sorted into those the image cache maps, those only shown,
// and those neither mapped nor shown (leaked: nobody can revoke them any more).
function blobAccount(page, imageCache) {
  const shown = shownBlobs(page.document);
  const mapped = new Set(imageCache.memoryCache.values());
  const account = { made: page.objectUrls.made, live: page.objectUrls.live.size, mapped: mapped.size,
    shownOnly: 0, leaked: [], mappedRevoked: [], shownRevoked: [] };
  for (const address of page.objectUrls.live.keys()) {
    if (mapped.has(address)) continue;
    if (shown.has(address)) account.shownOnly += 1;
    else account.leaked.push(address);
  }
  for (const address of mapped) if (!page.objectUrls.live.has(address)) account.mappedRevoked.push(address);
  for (const address of shown) if (!page.objectUrls.live.has(address)) account.shownRevoked.push(address);
  return account;
}

// Armed timers of the page's clock: interval periods, and one-shot timers.
function timerAccount(clock) {
  const pending = clock.pending();
  return {
    intervals: pending.filter((timer) => timer.every).map((timer) => timer.every).sort((a, b) => a - b),
    timeouts: pending.filter((timer) => !timer.every).length,
  };
}

// Records the timers that the data manager's end-of-song arming makes, and how many of them
// are armed at once right after each arming.
function watchEndOfSongPoll(page) {
  const proto = page.eval("DataManager.prototype");
  const arm = proto.armEndOfSongPoll;
  const clock = page.clock;
  const watch = { armings: 0, armed: 0, mostAtOnce: 0, ids: new Set() };
  proto.armEndOfSongPoll = function (...args) {
    const first = clock.nextId;
    const result = arm.apply(this, args);
    for (let id = first; id < clock.nextId; id += 1) watch.ids.add(id);
    for (const id of watch.ids) if (!clock.timers.has(id)) watch.ids.delete(id);
    watch.armings += 1;
    watch.armed += clock.nextId - first;
    watch.mostAtOnce = Math.max(watch.mostAtOnce, watch.ids.size);
    return result;
  };
  return watch;
}

// Heap in use after full collections. What a collection frees is finished only after it (the
// destroy hooks of collected promises, weak references), so the page's loop runs once between
// two rounds of collections.
async function heapAfterCollection(settle) {
  global.gc();
  global.gc();
  await settle();
  global.gc();
  global.gc();
  return process.memoryUsage().heapUsed;
}

module.exports = { trackListeners, drainRecords, blobAccount, timerAccount, watchEndOfSongPoll, heapAfterCollection };
