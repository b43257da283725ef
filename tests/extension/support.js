// Small stand-ins for what the extension's scripts get from the browser.
"use strict";

// Timers that run only when the test moves the clock.
class ManualTimers {
  constructor() {
    this.now = 0;
    this.nextId = 1;
    this.pending = new Map();
  }

  setTimeout(run, ms) {
    const id = this.nextId++;
    this.pending.set(id, { run, at: this.now + ms });
    return id;
  }

  clearTimeout(id) {
    this.pending.delete(id);
  }

  get count() {
    return this.pending.size;
  }

  // Moves the clock, running what falls due on the way, and lets the promises settle.
  async advance(ms) {
    const end = this.now + ms;
    for (;;) {
      let next = null;
      for (const [id, timer] of this.pending)
        if (timer.at <= end && (!next || timer.at < next[1].at)) next = [id, timer];
      if (!next) break;
      this.pending.delete(next[0]);
      this.now = next[1].at;
      next[1].run();
      await settle();
    }
    this.now = end;
    await settle();
  }
}

async function settle() {
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
}

// A video element as far as the extension looks at it.
function fakeVideo(fields = {}) {
  const video = {
    paused: false,
    ended: false,
    seeking: false,
    readyState: 4,
    playbackRate: 1,
    currentTime: 0,
    duration: 100,
    classList: [],
    plays: 0,
    play() {
      this.plays++;
      this.paused = false;
      return Promise.resolve();
    },
    pause() {
      this.paused = true;
    },
    ...fields,
  };
  return video;
}

function fakeElement(fields = {}) {
  return {
    hidden: false,
    textContent: "",
    style: {},
    clicks: 0,
    attributes: {},
    getAttribute(name) {
      return name in this.attributes ? this.attributes[name] : null;
    },
    click() {
      this.clicks++;
    },
    ...fields,
  };
}

// A document answering the selectors given, and listing its videos.
function fakeDocument({ selectors = {}, videos = [], title = "" } = {}) {
  return {
    title,
    querySelector: (selector) => selectors[selector] || null,
    querySelectorAll: (selector) => (selector === "video" ? videos : []),
  };
}

// A watch page with one main video, its title, channel and player buttons.
function watchPage({ id = "dQw4w9WgXcQ", video = fakeVideo(), next = null, previous = null } = {}) {
  const selectors = {
    "#movie_player video.html5-main-video": video,
    "ytd-watch-metadata h1 yt-formatted-string": fakeElement({ textContent: " A title " }),
    "ytd-watch-metadata ytd-channel-name a": fakeElement({ textContent: "A channel" }),
  };
  if (next) selectors["#movie_player .ytp-next-button"] = next;
  if (previous) selectors["#movie_player .ytp-prev-button"] = previous;
  const page = {
    address: `https://www.youtube.com/watch?v=${id}&t=3`,
    location: () => page.address,
    document: fakeDocument({ selectors, videos: [video] }),
    opened: 0,
    open: async () => {
      page.opened++;
      return true;
    },
    sent: [],
    replies: [],
    failNext: 0,
    send: async (request) => {
      page.sent.push(JSON.parse(JSON.stringify(request)));
      if (page.failNext > 0) {
        page.failNext--;
        throw new Error("the service worker went away");
      }
      return { tab: 7, reply: page.replies.shift() || {} };
    },
  };
  return { page, video };
}

module.exports = { ManualTimers, settle, fakeVideo, fakeElement, fakeDocument, watchPage };
