// What the content script knows about a watch page: which video plays, its state as the
// application wants it, when to report it, and how to carry out the application's commands.
// No browser globals are touched here; content.js hands in the page and the messaging, and
// the extension's tests hand in fakes.
"use strict";

var NoctavelWatch = (() => {
  // Reports twice a second while a video plays: the application forgets a sender after 3 s
  // and waits at most 1.4 s for a command's result, and a click in the panel should act soon.
  const reportSeconds = 0.5;
  // After a pause the state keeps coming for a little while, so a pause made from the panel
  // can be undone from it. Then the page goes quiet until the next play.
  const pausedLingerSeconds = 10;
  const maxSeconds = 10000000;
  const maxRate = 4;
  const rememberedCommands = 8;

  const videoIdPattern = /^[A-Za-z0-9_-]{11}$/;

  // The video id of a watch page address, else null.
  function videoIdFrom(address) {
    let url;
    try {
      url = new URL(address);
    } catch {
      return null;
    }
    if (url.pathname !== "/watch") return null;
    const id = url.searchParams.get("v");
    return id && videoIdPattern.test(id) ? id : null;
  }

  function clamp(value, low, high) {
    return Math.min(Math.max(value, low), high);
  }

  function finiteOr(value, fallback) {
    return Number.isFinite(value) ? value : fallback;
  }

  function isPlaying(video) {
    return !video.paused && !video.ended;
  }

  // How fast the position moves now: the playback rate while the video really advances, 0
  // while it is paused, ended, seeking or waiting for data. The application moves the
  // position by time + elapsed × rate whatever "playing" says.
  function rateOf(video) {
    const haveFutureData = 3;
    if (!isPlaying(video) || video.seeking || video.readyState < haveFutureData) return 0;
    return clamp(finiteOr(video.playbackRate, 0), 0, maxRate);
  }

  // The page's main player: the site's own, else the video that plays, else the first one
  // that has loaded something. Previews and other videos of the page are left alone.
  function mainVideo(document) {
    const own =
      document.querySelector("#movie_player video.html5-main-video") ||
      document.querySelector("video.html5-main-video");
    if (own) return own;
    const videos = Array.from(document.querySelectorAll("video"));
    return (
      videos.find(isPlaying) || videos.find((video) => video.readyState > 0) || videos[0] || null
    );
  }

  function textOf(document, selectors) {
    for (const selector of selectors) {
      const element = document.querySelector(selector);
      const text = element && (element.textContent || element.getAttribute("content") || "");
      if (text && text.trim()) return text.trim();
    }
    return "";
  }

  function titleOf(document) {
    const title = textOf(document, [
      "ytd-watch-metadata h1 yt-formatted-string",
      "ytd-watch-metadata h1",
      "h1.title yt-formatted-string",
    ]);
    if (title) return title;
    // The tab title, without the unread count in front and the site's name behind.
    return (document.title || "")
      .replace(/^\(\d+\)\s*/, "")
      .replace(/\s*-\s*YouTube$/, "")
      .trim();
  }

  function channelOf(document) {
    return textOf(document, [
      "ytd-watch-metadata ytd-channel-name a",
      "ytd-video-owner-renderer ytd-channel-name a",
      "#owner #channel-name a",
      "span[itemprop='author'] link[itemprop='name']",
    ]);
  }

  // A player button the site shows and allows (previous only in playlists, for example).
  function shownButton(document, selector) {
    const button = document.querySelector(`#movie_player ${selector}`);
    if (!button || button.hidden) return null;
    if (button.getAttribute("aria-disabled") === "true") return null;
    if (button.style && button.style.display === "none") return null;
    return button;
  }

  const previousButton = ".ytp-prev-button";
  const nextButton = ".ytp-next-button";

  // The state of the page's video, without the tab (the service worker knows it) and without
  // the age (counted when it is sent). Null when this is no watch page or it has no video.
  function takeState(page, takenAt) {
    const id = videoIdFrom(page.location());
    const video = id && mainVideo(page.document);
    if (!video) return null;
    return {
      id,
      title: titleOf(page.document),
      channel: channelOf(page.document),
      time: clamp(finiteOr(video.currentTime, 0), 0, maxSeconds),
      duration: clamp(finiteOr(video.duration, 0), 0, maxSeconds),
      rate: rateOf(video),
      playing: isPlaying(video),
      previous: shownButton(page.document, previousButton) !== null,
      next: shownButton(page.document, nextButton) !== null,
      takenAt,
    };
  }

  function positionOf(video) {
    return clamp(finiteOr(video.currentTime, 0), 0, maxSeconds);
  }

  function clickButton(page, selector) {
    const button = shownButton(page.document, selector);
    if (!button) return false;
    button.click();
    return true;
  }

  // Carries out one command for this tab and says how it went. A command for another tab or
  // video, an unknown action or a missing video is answered "not done".
  async function carryOut(command, page, tab) {
    const refused = { id: command.id, ok: false };
    const id = videoIdFrom(page.location());
    const video = id && mainVideo(page.document);
    if (!video || command.tab !== tab || command.video !== id) return refused;
    switch (command.action) {
      case "play": {
        const started = video.play();
        // Refused playback (autoplay rules) ends in a pause event, reported then.
        if (started && typeof started.catch === "function") started.catch(() => {});
        return { id: command.id, ok: !video.paused, position: positionOf(video) };
      }
      case "pause":
        video.pause();
        return { id: command.id, ok: video.paused, position: positionOf(video) };
      case "seek": {
        if (!Number.isFinite(command.seconds)) return refused;
        const end = Number.isFinite(video.duration) ? video.duration : maxSeconds;
        video.currentTime = clamp(command.seconds, 0, end);
        return { id: command.id, ok: true, position: positionOf(video) };
      }
      case "back":
        return { id: command.id, ok: clickButton(page, previousButton) };
      case "forward":
        return { id: command.id, ok: clickButton(page, nextButton) };
      case "open":
        return { id: command.id, ok: await page.open(), position: positionOf(video) };
      default:
        return refused;
    }
  }

  // A command as the application writes it, else null (the reply came from elsewhere or is
  // damaged: it is not carried out).
  function commandIn(reply) {
    const command = reply && typeof reply === "object" ? reply.command : null;
    if (!command || typeof command !== "object") return null;
    const { id, tab, video, action, seconds } = command;
    if (typeof id !== "string" || typeof video !== "string" || typeof action !== "string")
      return null;
    if (!Number.isInteger(tab)) return null;
    if (seconds !== undefined && typeof seconds !== "number") return null;
    return { id, tab, video, action, seconds };
  }

  // One page's reporting. `page` gives the address, the document, the tab-opening step and
  // the messaging (`send(request)` resolves to { tab, reply } or rejects); `timers` and
  // `now()` are the page's own. Idle (no video playing and the linger over) means no timer
  // and no message.
  class Reporter {
    constructor(page, { session, timers, now }) {
      this.page = page;
      this.session = session;
      this.timers = timers;
      this.now = now;
      this.timer = null;
      this.sending = false;
      this.again = false;
      this.reportedState = false;
      this.wasPlaying = false;
      this.lingerUntil = 0;
      this.result = null; // the answer waiting for the next request
      this.answered = new Map(); // command id → result, so a command runs only once
    }

    // Something changed: report now (or right after the request on its way).
    report() {
      if (this.sending) {
        this.again = true;
        return;
      }
      this.cancelTimer();
      this.sending = true;
      this.exchange()
        .catch(() => {})
        .then(() => {
          this.sending = false;
          if (this.again) {
            this.again = false;
            this.report();
          } else {
            this.schedule();
          }
        });
    }

    // The page is going away: its video is no longer there.
    leave() {
      this.cancelTimer();
      if (!this.reportedState) return;
      this.reportedState = false;
      this.page.send({ session: this.session, state: null }).catch(() => {});
    }

    async exchange() {
      const state = takeState(this.page, this.now());
      if (state && !state.playing && this.wasPlaying)
        this.lingerUntil = this.now() + pausedLingerSeconds * 1000;
      this.wasPlaying = Boolean(state && state.playing);
      // Nothing to say: no video now, none before, no answer owed.
      if (!state && !this.reportedState && !this.result) return;
      const request = { session: this.session, state };
      const result = this.result;
      if (result) request.result = result;
      const answer = await this.page.send(request);
      this.reportedState = state !== null;
      if (this.result === result) this.result = null;
      const command = commandIn(answer && answer.reply);
      if (command) await this.obey(command, answer.tab);
    }

    async obey(command, tab) {
      let result = this.answered.get(command.id);
      if (!result) {
        try {
          result = await carryOut(command, this.page, tab);
        } catch {
          result = { id: command.id, ok: false };
        }
        this.answered.set(command.id, result);
        if (this.answered.size > rememberedCommands)
          this.answered.delete(this.answered.keys().next().value);
      }
      this.result = result;
      this.again = true; // the answer goes out at once
    }

    schedule() {
      const state = takeState(this.page, this.now());
      const lingering = state !== null && this.now() < this.lingerUntil;
      if (!state || (!state.playing && !lingering)) return;
      this.timer = this.timers.setTimeout(() => {
        this.timer = null;
        this.report();
      }, reportSeconds * 1000);
    }

    cancelTimer() {
      if (this.timer === null) return;
      this.timers.clearTimeout(this.timer);
      this.timer = null;
    }

    // Whether a report is scheduled (for tests).
    get scheduled() {
      return this.timer !== null;
    }
  }

  return {
    reportSeconds,
    pausedLingerSeconds,
    videoIdFrom,
    rateOf,
    mainVideo,
    takeState,
    carryOut,
    commandIn,
    Reporter,
  };
})();

if (typeof module === "object" && module.exports) module.exports = NoctavelWatch;
