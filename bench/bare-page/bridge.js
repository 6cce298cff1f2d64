// The bare window's stand-in for the program's native HTTP bridge: the page's requests are made
// with the web view's own fetch and answered in the bridge's shape (lower-case headers, a body
// that parses as JSON parsed, Base64 for "blob"), so that the page reaches its servers and shows
// and caches what it shows in the program. Nothing else of the desktop is stood in for.
(function () {
  "use strict";

  function base64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  async function body(response, responseType) {
    if (responseType === "blob") return base64(new Uint8Array(await response.arrayBuffer()));
    const text = await response.text();
    try {
      return JSON.parse(text);
    } catch {
      return text;
    }
  }

  async function request(opts) {
    const init = { method: opts.method || "GET", headers: opts.headers || {} };
    if (opts.data !== undefined && init.method !== "GET" && init.method !== "HEAD") {
      init.body = JSON.stringify(opts.data);
    }
    const response = await fetch(opts.url, init);
    // Headers lists its names in lower case.
    const headers = Object.fromEntries(response.headers);
    return { status: response.status, headers, data: await body(response, opts.responseType), url: response.url };
  }

  window.Capacitor = {
    Plugins: {
      CapacitorHttp: {
        request,
        get: (opts) => request({ ...opts, method: "GET" }),
      },
    },
  };
})();
