// The service worker's logic: one native-messaging connection to the application's host,
// shared by every tab, and the audible tab's favicon as the application accepts it. No
// browser globals are touched here; background.js hands them in, the tests hand in fakes.
"use strict";

var NoctavelRelay = (() => {
  const host = "local.noctavel.youtube";
  // The host answers within 0.6 s (it gives up on the application after 0.3 + 0.3 s).
  const replySeconds = 2;
  // Without requests for this long the connection is closed, so the host exits and the
  // service worker may stop.
  const idleSeconds = 10;
  // A host that went away is not started again sooner than this.
  const retrySeconds = 2;

  const maxIconPixels = 64;
  const maxIconText = 8192;

  // Seconds between taking a state and sending it; never negative.
  function ageOf(takenAt, now) {
    const age = (now - takenAt) / 1000;
    return Number.isFinite(age) && age > 0 ? age : 0;
  }

  // The host answers requests one at a time and in order, so replies are matched to
  // requests first in, first out. Anything that breaks the order (the host going away, a
  // reply that does not come) closes the connection and fails what waits; the next request
  // opens a new one.
  class NativeRelay {
    constructor({ connect, timers, now }) {
      this.connect = connect;
      this.timers = timers;
      this.now = now;
      this.port = null;
      this.waiting = [];
      this.replyTimer = null;
      this.idleTimer = null;
      this.answeredSinceConnect = false;
      this.retryAt = 0;
    }

    // Sends one message; resolves to the host's reply, rejects when there is none.
    send(message) {
      return new Promise((resolve, reject) => {
        const port = this.ensurePort();
        if (!port) {
          reject(new Error("the host is not available"));
          return;
        }
        this.waiting.push({ resolve, reject });
        try {
          port.postMessage(message);
        } catch (error) {
          this.close(error);
          return;
        }
        this.cancel("idleTimer");
        if (this.replyTimer === null) this.armReplyTimer();
      });
    }

    get connected() {
      return this.port !== null;
    }

    ensurePort() {
      if (this.port) return this.port;
      if (this.now() < this.retryAt) return null;
      let port;
      try {
        port = this.connect(host);
      } catch {
        this.retryAt = this.now() + retrySeconds * 1000;
        return null;
      }
      this.port = port;
      this.answeredSinceConnect = false;
      port.onMessage.addListener((reply) => {
        if (this.port === port) this.receive(reply);
      });
      port.onDisconnect.addListener(() => {
        if (this.port === port) this.close(new Error("the host went away"));
      });
      return port;
    }

    receive(reply) {
      this.answeredSinceConnect = true;
      const head = this.waiting.shift();
      this.cancel("replyTimer");
      if (this.waiting.length > 0) this.armReplyTimer();
      else this.armIdleTimer();
      if (head) head.resolve(reply);
    }

    armReplyTimer() {
      this.replyTimer = this.timers.setTimeout(() => {
        this.replyTimer = null;
        this.close(new Error("the host did not answer"));
      }, replySeconds * 1000);
    }

    armIdleTimer() {
      this.idleTimer = this.timers.setTimeout(() => {
        this.idleTimer = null;
        this.close(null);
      }, idleSeconds * 1000);
    }

    cancel(name) {
      if (this[name] === null) return;
      this.timers.clearTimeout(this[name]);
      this[name] = null;
    }

    close(error) {
      const port = this.port;
      this.port = null;
      // A host that never answered is probably missing: do not start it for every request.
      if (error && !this.answeredSinceConnect) this.retryAt = this.now() + retrySeconds * 1000;
      this.cancel("replyTimer");
      this.cancel("idleTimer");
      if (port) {
        try {
          port.disconnect();
        } catch {
          // already gone
        }
      }
      const waiting = this.waiting;
      this.waiting = [];
      for (const entry of waiting) entry.reject(error || new Error("closed"));
    }
  }

  function isPng(bytes) {
    const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
    return bytes.length >= 24 && signature.every((byte, index) => bytes[index] === byte);
  }

  // Width and height from a PNG's header chunk.
  function pngSize(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    return { width: view.getUint32(16), height: view.getUint32(20) };
  }

  function base64(bytes) {
    let text = "";
    const chunk = 0x8000;
    for (let start = 0; start < bytes.length; start += chunk)
      text += String.fromCharCode.apply(null, bytes.subarray(start, start + chunk));
    return btoa(text);
  }

  // The size that fits a picture into an edge × edge square, keeping its shape.
  function fittedSize(width, height, edge) {
    const scale = Math.min(1, edge / Math.max(width, height));
    return {
      width: Math.max(1, Math.round(width * scale)),
      height: Math.max(1, Math.round(height * scale)),
    };
  }

  // A favicon as the application accepts it: Base64 of a PNG of at most 64 × 64 pixels in
  // at most 8192 characters. Anything else is drawn again, smaller until it fits; null when
  // it cannot be read. `draw(bytes, width, height)` returns the PNG bytes of the picture at
  // that size (an OffscreenCanvas in the browser), and `sizeOf(bytes)` its natural size.
  async function fitFavicon(bytes, { sizeOf, draw }) {
    if (isPng(bytes)) {
      const { width, height } = pngSize(bytes);
      if (width >= 1 && height >= 1 && width <= maxIconPixels && height <= maxIconPixels) {
        const text = base64(bytes);
        if (text.length <= maxIconText) return text;
      }
    }
    let natural;
    try {
      natural = await sizeOf(bytes);
    } catch {
      return null;
    }
    for (const edge of [maxIconPixels, 32, 16]) {
      const { width, height } = fittedSize(natural.width, natural.height, edge);
      let png;
      try {
        png = await draw(bytes, width, height);
      } catch {
        return null;
      }
      const text = base64(png);
      if (text.length <= maxIconText) return text;
    }
    return null;
  }

  return { host, replySeconds, idleSeconds, ageOf, NativeRelay, fittedSize, fitFavicon };
})();

if (typeof module === "object" && module.exports) module.exports = NoctavelRelay;
