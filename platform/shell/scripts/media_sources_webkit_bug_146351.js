// Workaround for WebKit bug 146351: WebKitGTK's media backend cannot play an address of a custom
// URI scheme (the element fails with error code 4), so <audio> and <video> sources at the local
// origin are fetched through the scheme and handed to the element as blob addresses. For the
// page nothing changes: src, getAttribute("src") and currentSrc answer the original address,
// play() and load() right after setting src wait for the conversion, and new Audio(url) and
// <source> children work. Outside addresses pass unchanged.
// Remove this file once WebKitGTK plays custom-scheme media sources.
(function () {
  "use strict";
  const mediaProto = HTMLMediaElement.prototype;
  const sourceProto = HTMLSourceElement.prototype;
  const elementProto = Element.prototype;
  const native = {
    mediaSrc: Object.getOwnPropertyDescriptor(mediaProto, "src"),
    sourceSrc: Object.getOwnPropertyDescriptor(sourceProto, "src"),
    currentSrc: Object.getOwnPropertyDescriptor(mediaProto, "currentSrc"),
    paused: Object.getOwnPropertyDescriptor(mediaProto, "paused"),
    play: mediaProto.play,
    pause: mediaProto.pause,
    load: mediaProto.load,
    getAttribute: elementProto.getAttribute,
    setAttribute: elementProto.setAttribute,
    removeAttribute: elementProto.removeAttribute,
  };
  // Element to its conversion: { attribute, href, blobUrl, pending, playRequested }.
  const conversions = new WeakMap();

  function localUrl(value) {
    try {
      const url = new URL(String(value), document.baseURI);
      return url.protocol === location.protocol && url.host === location.host ? url : null;
    } catch (error) {
      return null;
    }
  }

  function isMedia(element) {
    return element instanceof HTMLMediaElement;
  }

  function isSource(element) {
    return element instanceof HTMLSourceElement;
  }

  function setNativeSrc(element, value) {
    (isMedia(element) ? native.mediaSrc : native.sourceSrc).set.call(element, value);
  }

  function release(element) {
    const conversion = conversions.get(element);
    if (conversion && conversion.blobUrl) {
      URL.revokeObjectURL(conversion.blobUrl);
    }
    conversions.delete(element);
  }

  // A <source> converted late: let its element select it again when it found nothing.
  function reselect(source) {
    const media = source.parentElement;
    if (isMedia(media) && (media.networkState === HTMLMediaElement.NETWORK_NO_SOURCE || media.error)) {
      native.load.call(media);
    }
  }

  function finish(element, conversion, address) {
    if (conversions.get(element) !== conversion) {
      return;
    }
    conversion.pending = null;
    setNativeSrc(element, address);
    if (isSource(element)) {
      reselect(element);
    }
  }

  function convert(element, value) {
    release(element);
    const url = localUrl(value);
    if (!url) {
      setNativeSrc(element, value);
      return;
    }
    const conversion = { attribute: String(value), href: url.href, blobUrl: null, playRequested: false };
    conversions.set(element, conversion);
    native.removeAttribute.call(element, "src");
    if (isMedia(element)) {
      // As with a new src: whatever played stops now.
      native.load.call(element);
    }
    conversion.pending = fetch(url.href)
      .then((response) => {
        if (!response.ok) {
          throw new Error(`status ${response.status}`);
        }
        return response.blob();
      })
      .then(
        (blob) => {
          if (conversions.get(element) === conversion) {
            conversion.blobUrl = URL.createObjectURL(blob);
            finish(element, conversion, conversion.blobUrl);
          }
        },
        // The element then fails on the original address as it would have.
        () => finish(element, conversion, url.href),
      );
  }


  function srcProperty(descriptor) {
    return {
      configurable: true,
      enumerable: descriptor.enumerable,
      get() {
        const conversion = conversions.get(this);
        return conversion ? conversion.href : descriptor.get.call(this);
      },
      set(value) {
        convert(this, value);
      },
    };
  }

  Object.defineProperty(mediaProto, "src", srcProperty(native.mediaSrc));
  Object.defineProperty(sourceProto, "src", srcProperty(native.sourceSrc));

  Object.defineProperty(mediaProto, "currentSrc", {
    configurable: true,
    enumerable: native.currentSrc.enumerable,
    get() {
      const actual = native.currentSrc.get.call(this);
      const conversion = conversions.get(this);
      if (conversion && conversion.blobUrl && actual === conversion.blobUrl) {
        return conversion.href;
      }
      for (const source of this.querySelectorAll("source")) {
        const converted = conversions.get(source);
        if (converted && converted.blobUrl === actual) {
          return converted.href;
        }
      }
      return actual;
    },
  });

  Object.defineProperty(mediaProto, "paused", {
    configurable: true,
    enumerable: native.paused.enumerable,
    get() {
      const conversion = conversions.get(this);
      if (conversion && conversion.pending && conversion.playRequested) {
        return false;
      }
      return native.paused.get.call(this);
    },
  });

  mediaProto.play = function play() {
    const conversion = conversions.get(this);
    if (!conversion || !conversion.pending) {
      return native.play.call(this);
    }
    conversion.playRequested = true;
    return conversion.pending.then(() => {
      if (!conversion.playRequested) {
        throw new DOMException("The play() request was interrupted by a call to pause().", "AbortError");
      }
      conversion.playRequested = false;
      return native.play.call(this);
    });
  };

  mediaProto.pause = function pause() {
    const conversion = conversions.get(this);
    if (conversion) {
      conversion.playRequested = false;
    }
    return native.pause.call(this);
  };

  mediaProto.load = function load() {
    const conversion = conversions.get(this);
    if (conversion && conversion.pending) {
      // The conversion sets the blob address, which loads the element anyway.
      return undefined;
    }
    return native.load.call(this);
  };

  function isSrc(element, name) {
    return (isMedia(element) || isSource(element)) && String(name).toLowerCase() === "src";
  }

  elementProto.getAttribute = function getAttribute(name) {
    if (isSrc(this, name)) {
      const conversion = conversions.get(this);
      if (conversion) {
        return conversion.attribute;
      }
    }
    return native.getAttribute.call(this, name);
  };

  elementProto.setAttribute = function setAttribute(name, value) {
    if (isSrc(this, name)) {
      convert(this, value);
      return undefined;
    }
    return native.setAttribute.call(this, name, value);
  };

  elementProto.removeAttribute = function removeAttribute(name) {
    if (isSrc(this, name)) {
      release(this);
    }
    return native.removeAttribute.call(this, name);
  };

  const NativeAudio = window.Audio;
  function Audio(src) {
    const audio = new NativeAudio();
    if (src !== undefined) {
      audio.src = src;
    }
    return audio;
  }
  Audio.prototype = NativeAudio.prototype;
  window.Audio = Audio;

  // Elements written in the markup get their src attribute without a setter. WebKit may have
  // tried the original address once by then, and a reload while that attempt was pending has
  // been seen to stall the next load; sources set from script never reach the element.
  function adopt(element) {
    if ((isMedia(element) || isSource(element)) && !conversions.has(element)) {
      const value = native.getAttribute.call(element, "src");
      if (value !== null && localUrl(value)) {
        convert(element, value);
      }
    }
  }

  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.nodeType !== Node.ELEMENT_NODE) {
          continue;
        }
        adopt(node);
        node.querySelectorAll("audio, video, source").forEach(adopt);
      }
    }
  }).observe(document, { childList: true, subtree: true });
})();
