// Runs in the video site's pages: reports the watch page's video to the service worker and
// carries out what the application asks. Listens to the page's media events (they reach the
// document in the capture phase whichever video element the site puts in place) and to the
// site's own navigation. Nothing here may throw into the page.
"use strict";

(() => {
  const { Reporter, mainVideo } = NoctavelWatch;

  function send(request) {
    return chrome.runtime.sendMessage({ type: "report", request }).then((answer) => {
      if (!answer || answer.failed) throw new Error("the application was not reached");
      return answer;
    });
  }

  function openTab() {
    return chrome.runtime
      .sendMessage({ type: "open" })
      .then((answer) => Boolean(answer && answer.ok))
      .catch(() => false);
  }

  const page = {
    location: () => window.location.href,
    document,
    send,
    open: openTab,
  };
  const reporter = new Reporter(page, {
    session: crypto.randomUUID(),
    timers: { setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout: (id) => clearTimeout(id) },
    now: () => Date.now(),
  });

  function guarded(run) {
    return (...values) => {
      try {
        run(...values);
      } catch {
        // The extension may have been reloaded or removed under the page: stay quiet.
      }
    };
  }

  const reportIfMainVideo = guarded((event) => {
    if (event.target === mainVideo(document)) reporter.report();
  });
  const changes = [
    "play",
    "playing",
    "pause",
    "waiting",
    "seeked",
    "ratechange",
    "loadedmetadata",
    "durationchange",
    "ended",
    "emptied",
  ];
  for (const type of changes) document.addEventListener(type, reportIfMainVideo, true);

  // The site changes pages without loading them.
  const reportNow = guarded(() => reporter.report());
  window.addEventListener("yt-navigate-finish", reportNow, true);
  window.addEventListener("popstate", reportNow);
  window.addEventListener("pagehide", guarded(() => reporter.leave()));

  // A video may already play when the script arrives.
  const video = mainVideo(document);
  if (video && !video.paused && !video.ended) reportNow();
})();
