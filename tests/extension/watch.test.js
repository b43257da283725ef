// The content script's logic: what a watch page reports, when, and how commands are handled.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const watch = require(path.join(__dirname, "../../bridge/extension/watch.js"));
const {
  ManualTimers,
  settle,
  fakeVideo,
  fakeElement,
  fakeDocument,
  watchPage,
} = require("./support.js");

test("only watch pages with a well-formed video id have a video", () => {
  const cases = [
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"],
    ["https://www.youtube.com/watch?list=PL1&v=a_b-c1234XY&index=2", "a_b-c1234XY"],
    ["https://www.youtube.com/watch?v=dQw4w9WgXc", null], // 10 characters
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQQ", null], // 12
    ["https://www.youtube.com/watch?v=dQw4w9.gXcQ", null],
    ["https://www.youtube.com/watch", null],
    ["https://www.youtube.com/results?search_query=x&v=dQw4w9WgXcQ", null],
    ["https://www.youtube.com/", null],
    ["not a url", null],
  ];
  for (const [address, id] of cases) assert.equal(watch.videoIdFrom(address), id, address);
});

test("the rate is the playback rate only while the position really moves", () => {
  const cases = [
    [{}, 1],
    [{ playbackRate: 1.5 }, 1.5],
    [{ playbackRate: 8 }, 4], // beyond what the application accepts
    [{ paused: true, playbackRate: 2 }, 0],
    [{ ended: true }, 0],
    [{ seeking: true }, 0],
    [{ readyState: 2 }, 0], // waiting for data
    [{ playbackRate: NaN }, 0],
  ];
  for (const [fields, rate] of cases)
    assert.equal(watch.rateOf(fakeVideo(fields)), rate, JSON.stringify(fields));
});

test("a state carries the page's video, texts and bounded numbers", () => {
  const { page, video } = watchPage({
    video: fakeVideo({ currentTime: 61.5, duration: 212, playbackRate: 1.25 }),
    next: fakeElement(),
    previous: fakeElement({ style: { display: "none" } }),
  });
  assert.deepEqual(watch.takeState(page, 1000), {
    id: "dQw4w9WgXcQ",
    title: "A title",
    channel: "A channel",
    time: 61.5,
    duration: 212,
    rate: 1.25,
    playing: true,
    previous: false,
    next: true,
    takenAt: 1000,
  });

  video.duration = NaN; // before the metadata
  assert.equal(watch.takeState(page, 0).duration, 0);
  video.duration = Infinity; // a live stream
  assert.equal(watch.takeState(page, 0).duration, 0);
  video.currentTime = -3;
  assert.equal(watch.takeState(page, 0).time, 0);

  page.address = "https://www.youtube.com/feed/subscriptions";
  assert.equal(watch.takeState(page, 0), null);
});

test("the title falls back to the tab title without the site's name and unread count", () => {
  const video = fakeVideo();
  const page = {
    location: () => "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
    document: fakeDocument({
      selectors: { "video.html5-main-video": video },
      videos: [video],
      title: "(3) Some video - YouTube",
    }),
  };
  const state = watch.takeState(page, 0);
  assert.equal(state.title, "Some video");
  assert.equal(state.channel, "");
});

test("the main player is chosen among several videos", () => {
  const preview = fakeVideo({ paused: false });
  const main = fakeVideo({ paused: true });
  const withPlayer = fakeDocument({
    selectors: { "#movie_player video.html5-main-video": main },
    videos: [preview, main],
  });
  assert.equal(watch.mainVideo(withPlayer), main, "the site's player, even paused");

  const idle = fakeVideo({ paused: true, readyState: 0 });
  const loaded = fakeVideo({ paused: true, readyState: 1 });
  const playing = fakeVideo();
  assert.equal(watch.mainVideo(fakeDocument({ videos: [idle, playing] })), playing);
  assert.equal(watch.mainVideo(fakeDocument({ videos: [idle, loaded] })), loaded);
  assert.equal(watch.mainVideo(fakeDocument({ videos: [] })), null);
});

test("commands are carried out on the right video and answered", async () => {
  const id = "0f0e0d0c-0b0a-4909-8807-060504030201";
  const command = (fields) => ({ id, tab: 7, video: "dQw4w9WgXcQ", ...fields });
  const cases = [
    {
      what: "seek moves the video and reports where it is",
      command: command({ action: "seek", seconds: 42.5 }),
      result: { id, ok: true, position: 42.5 },
      check: ({ video }) => assert.equal(video.currentTime, 42.5),
    },
    {
      what: "a seek past the end stops at the end",
      command: command({ action: "seek", seconds: 500 }),
      result: { id, ok: true, position: 100 },
    },
    {
      what: "a seek without a position is refused",
      command: command({ action: "seek" }),
      result: { id, ok: false },
    },
    {
      what: "pause",
      command: command({ action: "pause" }),
      result: { id, ok: true, position: 10 },
      check: ({ video }) => assert.equal(video.paused, true),
    },
    {
      what: "play",
      paused: true,
      command: command({ action: "play" }),
      result: { id, ok: true, position: 10 },
      check: ({ video }) => assert.equal(video.plays, 1),
    },
    {
      what: "forward presses the player's next button",
      command: command({ action: "forward" }),
      result: { id, ok: true },
      check: ({ next }) => assert.equal(next.clicks, 1),
    },
    {
      what: "back without a previous button is not done",
      command: command({ action: "back" }),
      result: { id, ok: false },
    },
    {
      what: "open brings the tab forward",
      command: command({ action: "open" }),
      result: { id, ok: true, position: 10 },
      check: ({ page }) => assert.equal(page.opened, 1),
    },
    {
      what: "an unknown action",
      command: command({ action: "rewind" }),
      result: { id, ok: false },
    },
    {
      what: "another tab",
      command: command({ action: "pause", tab: 8 }),
      result: { id, ok: false },
      check: ({ video }) => assert.equal(video.paused, false),
    },
    {
      what: "another video",
      command: command({ action: "pause", video: "aaaaaaaaaaa" }),
      result: { id, ok: false },
      check: ({ video }) => assert.equal(video.paused, false),
    },
  ];
  for (const c of cases) {
    const next = fakeElement();
    const { page, video } = watchPage({
      video: fakeVideo({ currentTime: 10, paused: Boolean(c.paused) }),
      next,
    });
    assert.deepEqual(await watch.carryOut(c.command, page, 7), c.result, c.what);
    if (c.check) c.check({ page, video, next });
  }
});

test("only well-formed commands are taken from a reply", () => {
  const good = { id: "x", tab: 1, video: "dQw4w9WgXcQ", action: "seek", seconds: 3 };
  assert.deepEqual(watch.commandIn({ command: good }), good);
  const bad = [
    null,
    "text",
    {},
    { command: "pause" },
    { command: { ...good, tab: "1" } },
    { command: { ...good, tab: 1.5 } },
    { command: { ...good, id: 5 } },
    { command: { ...good, action: undefined } },
    { command: { ...good, seconds: "3" } },
  ];
  for (const reply of bad) assert.equal(watch.commandIn(reply), null, JSON.stringify(reply));
});

function reporterFor(page, timers) {
  return new watch.Reporter(page, {
    session: "11111111-2222-4333-8444-555555555555",
    timers,
    now: () => timers.now,
  });
}

test("a playing video is reported more often than every 1.4 s, then the page goes quiet", async () => {
  const timers = new ManualTimers();
  const { page, video } = watchPage();
  const reporter = reporterFor(page, timers);
  reporter.report();
  await settle();
  assert.equal(page.sent.length, 1);
  assert.equal(page.sent[0].session, "11111111-2222-4333-8444-555555555555");
  assert.equal(page.sent[0].state.playing, true);

  await timers.advance(10000);
  const sentWhilePlaying = page.sent.length;
  assert.ok(sentWhilePlaying >= 1 + 10000 / 1400, `${sentWhilePlaying} requests in 10 s`);

  video.paused = true; // the pause event
  reporter.report();
  await settle();
  assert.equal(page.sent.at(-1).state.playing, false);
  assert.equal(page.sent.at(-1).state.rate, 0);

  // A short while of paused reports, then nothing at all: no message and no timer.
  await timers.advance(watch.pausedLingerSeconds * 1000 + 2000);
  const afterLinger = page.sent.length;
  assert.equal(timers.count, 0);
  await timers.advance(60000);
  assert.equal(page.sent.length, afterLinger);
});

test("a page whose video never plays sends nothing and keeps no timer", async () => {
  const timers = new ManualTimers();
  const { page } = watchPage({ id: "x" }); // no watch page: the id is malformed
  const reporter = reporterFor(page, timers);
  reporter.report();
  await timers.advance(5000);
  assert.equal(page.sent.length, 0);
  assert.equal(timers.count, 0);
});

test("leaving the watch page inside the site withdraws the state once", async () => {
  const timers = new ManualTimers();
  const { page } = watchPage();
  const reporter = reporterFor(page, timers);
  reporter.report();
  await settle();
  page.address = "https://www.youtube.com/"; // the site's own navigation
  reporter.report();
  await settle();
  assert.equal(page.sent.length, 2);
  assert.equal(page.sent[1].state, null);
  reporter.report();
  await timers.advance(5000);
  assert.equal(page.sent.length, 2);
  assert.equal(timers.count, 0);
});

test("a command is carried out once and answered in the next request at once", async () => {
  const timers = new ManualTimers();
  const { page, video } = watchPage({ video: fakeVideo({ currentTime: 5 }) });
  const id = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
  const seek = { id, tab: 7, video: "dQw4w9WgXcQ", action: "seek", seconds: 30 };
  page.replies.push({ command: seek }, { command: seek }); // the second is a repeat
  const reporter = reporterFor(page, timers);
  reporter.report();
  await settle();
  assert.equal(page.sent.length, 3, "the answer went out without waiting for the timer");
  assert.deepEqual(page.sent[1].result, { id, ok: true, position: 30 });
  assert.equal(page.sent[1].state.time, 30, "the state shows the new position");

  // Repeated, the command is not carried out again: the same answer goes back.
  video.currentTime = 31;
  assert.deepEqual(page.sent[2].result, { id, ok: true, position: 30 });
  assert.equal(video.currentTime, 31);
  await timers.advance(1000);
  assert.equal(page.sent.at(-1).result, undefined, "answered once");
});

test("an answer that could not be sent goes with the next request", async () => {
  const timers = new ManualTimers();
  const { page, video } = watchPage();
  const id = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
  page.replies.push({ command: { id, tab: 7, video: "dQw4w9WgXcQ", action: "pause" } });
  const reporter = reporterFor(page, timers);
  const send = page.send;
  let failures = 1;
  page.send = async (request) => {
    if (request.result && failures-- > 0) {
      page.sent.push(JSON.parse(JSON.stringify(request)));
      throw new Error("the service worker was restarted");
    }
    return send(request);
  };
  reporter.report();
  await settle();
  assert.equal(video.paused, true);
  await timers.advance(1000); // the linger's next report
  const withResult = page.sent.filter((request) => request.result);
  assert.equal(withResult.length, 2);
  assert.deepEqual(withResult[1].result, withResult[0].result);
});

test("a request that fails keeps the page reporting", async () => {
  const timers = new ManualTimers();
  const { page } = watchPage();
  page.failNext = 3;
  const reporter = reporterFor(page, timers);
  reporter.report();
  await settle();
  await timers.advance(5000);
  assert.ok(page.sent.length >= 5);
  assert.equal(timers.count, 1, "still scheduled while the video plays");
});
