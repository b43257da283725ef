// The extension in a real Chromium, end to end: a local HTTPS server stands in for the video
// site, Chromium loads the extension from the build's bundle and starts the real host, and the
// real bridge service (tests/extension/BridgeProbe.cpp) is the application's side.
//
// Needs chromium, ffmpeg and openssl; a developer machine without them skips, CI never does.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const https = require("node:https");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");

const bundle = process.env.NOCTAVEL_BUNDLE_DIR;
const program = process.env.NOCTAVEL_EXECUTABLE;
const probeProgram = process.env.NOCTAVEL_BRIDGE_PROBE;
const videoId = "NoctavelT01";
const nextVideoId = "NoctavelT02";
const clipSeconds = 30;

function findProgram(name) {
  for (const folder of (process.env.PATH || "").split(":")) {
    const candidate = path.join(folder, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

function missingPeers() {
  const missing = ["chromium", "ffmpeg", "openssl"].filter((name) => !findProgram(name));
  if (!bundle || !program || !probeProgram) missing.push("the build's programs (run through ctest)");
  return missing;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function run(command, args) {
  const result = childProcess.spawnSync(command, args, { encoding: "utf8" });
  if (result.status !== 0)
    throw new Error(`${command} ${args.join(" ")} failed: ${result.stderr || result.error}`);
}

// A certificate for the site's name, made for this run only.
function makeCertificate(folder) {
  const key = path.join(folder, "site.key");
  const certificate = path.join(folder, "site.crt");
  run("openssl", [
    "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=www.youtube.com",
    "-addext", "subjectAltName=DNS:www.youtube.com", "-keyout", key, "-out", certificate,
  ]);
  return { key: fs.readFileSync(key), cert: fs.readFileSync(certificate) };
}

// A 30-second WebM with a picture and a tone.
function makeClip(folder) {
  const clip = path.join(folder, "clip.webm");
  run("ffmpeg", [
    "-loglevel", "error", "-f", "lavfi", "-i", `testsrc=size=160x90:rate=15:duration=${clipSeconds}`,
    "-f", "lavfi", "-i", `sine=frequency=440:duration=${clipSeconds}`, "-c:v", "libvpx",
    "-deadline", "realtime", "-cpu-used", "8", "-b:v", "100k", "-c:a", "libopus", "-b:a", "32k",
    "-y", clip,
  ]);
  return fs.readFileSync(clip);
}

// The watch page with the markup the content script reads, a second (preview) video, and a
// small script through which the test acts in the page as a user would.
function watchPage(id) {
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>Noctavel test clip - YouTube</title></head>
<body>
<div id="movie_player">
  <video class="html5-main-video" src="/clip.webm" autoplay playsinline></video>
  <button class="ytp-prev-button" style="display: none"></button>
  <a class="ytp-next-button" href="/watch?v=${nextVideoId}"></a>
</div>
<ytd-watch-metadata>
  <h1><yt-formatted-string>Noctavel test clip ${id}</yt-formatted-string></h1>
  <ytd-channel-name><a href="/@tester">Test Channel</a></ytd-channel-name>
</ytd-watch-metadata>
<video id="preview" src="/clip.webm" muted loop autoplay playsinline></video>
<script src="/page-control.js"></script>
</body></html>`;
}

// The next button changes pages the way the site does: a new address, a new video element,
// new texts, and the site's navigation event; no page load.
const pageControl = `
document.querySelector(".ytp-next-button").addEventListener("click", (event) => {
  event.preventDefault();
  history.pushState({}, "", event.currentTarget.getAttribute("href"));
  const id = new URL(location.href).searchParams.get("v");
  const video = document.createElement("video");
  video.className = "html5-main-video";
  video.autoplay = true;
  video.playsInline = true;
  video.src = "/clip.webm";
  document.querySelector("video.html5-main-video").replaceWith(video);
  document.querySelector("ytd-watch-metadata yt-formatted-string").textContent =
    "Noctavel test clip " + id;
  document.dispatchEvent(new Event("yt-navigate-finish"));
});
(async () => {
  for (;;) {
    let action;
    try {
      action = await (await fetch("/control", { cache: "no-store" })).json();
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 200));
      continue;
    }
    const video = document.querySelector("video.html5-main-video");
    const answer = { at: Date.now() };
    if (action.do === "pause") video.pause();
    if (action.do === "play") await video.play().catch(() => {});
    answer.time = video.currentTime;
    answer.paused = video.paused;
    answer.address = location.href;
    await fetch("/control", { method: "POST", body: JSON.stringify(answer) }).catch(() => {});
  }
})();
`;

// The stand-in site. The page fetches /control and waits; act() answers that fetch with an
// action and resolves to what the page posts back.
class Site {
  constructor(credentials, clip) {
    this.clip = clip;
    this.waitingPage = null;
    this.waitingAnswer = null;
    this.server = https.createServer(credentials, (request, response) =>
      this.serve(request, response),
    );
  }

  listen() {
    return new Promise((resolve) => this.server.listen(0, "127.0.0.1", resolve)).then(
      () => this.server.address().port,
    );
  }

  close() {
    if (this.waitingPage) this.waitingPage.destroy();
    this.server.closeAllConnections?.();
    this.server.close();
  }

  async act(action, timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    while (!this.waitingPage) {
      if (Date.now() > deadline) throw new Error("the page never asked for an action");
      await sleep(20);
    }
    const answered = new Promise((resolve) => (this.waitingAnswer = resolve));
    const response = this.waitingPage;
    this.waitingPage = null;
    response.writeHead(200, { "content-type": "application/json", "cache-control": "no-store" });
    response.end(JSON.stringify(action));
    return withTimeout(answered, timeoutMs, "the page did not answer");
  }

  serve(request, response) {
    const url = new URL(request.url, "https://www.youtube.com");
    if (url.pathname === "/watch") {
      response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      response.end(watchPage(url.searchParams.get("v")));
    } else if (url.pathname === "/page-control.js") {
      response.writeHead(200, { "content-type": "text/javascript" });
      response.end(pageControl);
    } else if (url.pathname === "/control" && request.method === "GET") {
      this.waitingPage = response;
    } else if (url.pathname === "/control") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        response.writeHead(204);
        response.end();
        if (this.waitingAnswer) this.waitingAnswer(JSON.parse(body));
        this.waitingAnswer = null;
      });
    } else if (url.pathname === "/clip.webm") {
      this.serveClip(request, response);
    } else {
      response.writeHead(404);
      response.end();
    }
  }

  // With byte ranges, as media elements ask for them.
  serveClip(request, response) {
    const size = this.clip.length;
    const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range || "");
    if (!range) {
      response.writeHead(200, { "content-type": "video/webm", "content-length": size, "accept-ranges": "bytes" });
      response.end(this.clip);
      return;
    }
    const start = range[1] ? Number(range[1]) : Math.max(0, size - Number(range[2]));
    const end = range[1] && range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
    response.writeHead(206, {
      "content-type": "video/webm",
      "content-length": end - start + 1,
      "content-range": `bytes ${start}-${end}/${size}`,
      "accept-ranges": "bytes",
    });
    response.end(this.clip.subarray(start, end + 1));
  }
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(what)), ms))),
  ]).finally(() => clearTimeout(timer));
}

// The bridge service, one JSON line per question.
class Probe {
  constructor(environment) {
    this.child = childProcess.spawn(probeProgram, [], {
      env: environment,
      stdio: ["pipe", "pipe", "inherit"],
    });
    this.lines = [];
    this.waiters = [];
    readline.createInterface({ input: this.child.stdout }).on("line", (line) => {
      const waiter = this.waiters.shift();
      if (waiter) waiter(JSON.parse(line));
      else this.lines.push(JSON.parse(line));
    });
  }

  next(timeoutMs = 30000) {
    if (this.lines.length > 0) return Promise.resolve(this.lines.shift());
    return withTimeout(
      new Promise((resolve) => this.waiters.push(resolve)),
      timeoutMs,
      "the bridge service did not answer",
    );
  }

  ask(line, timeoutMs) {
    this.child.stdin.write(line + "\n");
    return this.next(timeoutMs);
  }

  stop() {
    this.child.stdin.end();
    this.child.kill("SIGKILL");
  }
}

// Asks until the item satisfies the test, for at most the given time.
async function waitForItem(probe, accept, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < deadline) {
    last = (await probe.ask("read")).item;
    if (last && accept(last)) return last;
    await sleep(100);
  }
  throw new Error(`no matching item in time; last: ${JSON.stringify(last)}`);
}

const position = (item) => item.duration - item.remaining;
const sessionOf = (item) => item.identity.split(":")[1];

// Chromium's processes form a group of their own, so one signal ends them all.
function startChromium({ userData, extension, port, environment, log }) {
  const output = fs.openSync(log, "w");
  const child = childProcess.spawn(
    findProgram("chromium"),
    [
      "--headless=new",
      "--no-sandbox", // CI runs as root
      `--user-data-dir=${userData}`,
      `--load-extension=${extension}`,
      `--disable-extensions-except=${extension}`,
      `--host-resolver-rules=MAP www.youtube.com 127.0.0.1:${port}`,
      "--ignore-certificate-errors",
      "--autoplay-policy=no-user-gesture-required",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-gpu",
      "--disable-dev-shm-usage",
      "--disable-background-networking",
      `https://www.youtube.com/watch?v=${videoId}`,
    ],
    { env: environment, detached: true, stdio: ["ignore", output, output] },
  );
  fs.closeSync(output);
  return child;
}

function endGroup(child) {
  if (!child || child.exitCode !== null) return;
  try {
    process.kill(-child.pid, "SIGKILL");
  } catch {
    // already gone
  }
}

// The hosts this Chromium started: processes of its session running the bundle's host program.
function hostProcesses(chromium) {
  const helper = fs.realpathSync(path.join(bundle, "Contents/Helpers/NoctavelChrome"));
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== helper) continue;
      // The fields after the command's closing parenthesis: state, parent, group, session.
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const session = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[3]);
      if (session === chromium.pid) found.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

test("the extension in Chromium reports a watch page's video and obeys the bridge", async (t) => {
  const missing = missingPeers();
  if (missing.length > 0) {
    if (process.env.CI) assert.fail(`missing in CI: ${missing.join(", ")}`);
    t.skip(`needs ${missing.join(", ")}`);
    return;
  }

  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "noctavel-browser-"));
  const runtime = path.join(folder, "runtime");
  const userData = path.join(folder, "profile");
  fs.mkdirSync(runtime, { mode: 0o700 });
  fs.mkdirSync(userData);
  const environment = { ...process.env, XDG_RUNTIME_DIR: runtime, HOME: folder };
  const log = path.join(folder, "chromium.log");

  let probe = null;
  let chromium = null;
  let site = null;
  let cleaned = false;
  const cleanUp = () => {
    if (cleaned) return;
    cleaned = true;
    const hosts = chromium ? hostProcesses(chromium) : [];
    endGroup(chromium);
    for (const pid of hosts) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // gone
      }
    }
    if (probe) probe.stop();
    if (site) site.close();
  };
  process.once("exit", cleanUp);
  t.after(() => {
    cleanUp();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  try {
    site = new Site(makeCertificate(folder), makeClip(folder));
    const port = await site.listen();

    probe = new Probe(environment);
    assert.deepEqual(await probe.next(), { listening: true });

    const registered = childProcess.spawnSync(program, ["--register-chrome-bridge", userData], {
      env: environment,
      encoding: "utf8",
    });
    assert.equal(registered.status, 0, registered.stderr);

    chromium = startChromium({
      userData,
      extension: path.join(bundle, "Contents/Resources/ChromeExtension"),
      port,
      environment,
      log,
    });

    // The video reaches the application with its id, texts and length.
    const first = await waitForItem(
      probe,
      (item) =>
        item.identity.endsWith(`:${videoId}`) && item.playing && item.rate > 0 && item.duration > 0,
      90000,
    );
    assert.equal(first.title, `Noctavel test clip ${videoId}`);
    assert.equal(first.subtitle, "Test Channel");
    assert.ok(Math.abs(first.duration - clipSeconds) < 0.5, `duration ${first.duration}`);
    assert.equal(first.rate, 1);
    assert.equal(first.previous, false);
    assert.equal(first.next, true);
    assert.match(first.artworkURL, new RegExp(`/vi/${videoId}/mqdefault\\.jpg$`));

    // The position follows the clock and agrees with the page's video.
    const before = await probe.ask("read");
    const startedAt = Date.now();
    await sleep(2000);
    const later = (await probe.ask("read")).item;
    const elapsed = (Date.now() - startedAt) / 1000;
    const moved = position(later) - position(before.item);
    assert.ok(Math.abs(moved - elapsed) < 0.75, `moved ${moved} s in ${elapsed} s`);
    const inPage = await site.act({ do: "report" });
    const shown = position((await probe.ask("read")).item);
    assert.ok(Math.abs(shown - inPage.time) < 0.75, `panel ${shown} s, page ${inPage.time} s`);

    // The tab makes sound: the application has it with its favicon, small enough.
    const deadline = Date.now() + 20000;
    let audible = null;
    while (!audible && Date.now() < deadline) {
      audible = (await probe.ask("audible")).audible;
      if (!audible) await sleep(200);
    }
    assert.ok(audible, "no audible tab reported");
    assert.equal(audible.tab, Number(first.identity.split(":")[2]));
    assert.ok(audible.width >= 1 && audible.width <= 64 && audible.height <= 64);

    // A seek from the panel moves the video; the result says where it is now.
    const sought = await performWithRetry(probe, "perform seek 20");
    assert.equal(sought.ok, true);
    assert.ok(Math.abs(sought.position - 20) < 0.01, `position ${sought.position}`);
    const afterSeek = await site.act({ do: "report" });
    assert.ok(afterSeek.time >= 20 && afterSeek.time < 25, `page at ${afterSeek.time} s`);

    // A pause in the page reaches the panel with the very next request.
    const paused = probe.ask("wait-paused 20", 30000);
    const pausedInPage = await site.act({ do: "pause" });
    const seen = await paused;
    assert.equal(seen.paused, true);
    assert.equal(seen.item.rate, 0);
    const latency = seen.at - pausedInPage.at;
    t.diagnostic(`pause in the page to the item paused: ${latency.toFixed(1)} ms`);
    const session = sessionOf(seen.item);
    const { requests } = await probe.ask("requests");
    const afterPause = requests.filter(
      (request) => request.session === session && "playing" in request && request.at >= pausedInPage.at,
    );
    const stale = afterPause.findIndex((request) => !request.playing);
    assert.ok(stale === 0 || stale === 1, `paused shown by request ${stale + 1} after the pause`);

    // Play and open from the panel.
    const played = await performWithRetry(probe, "perform play");
    assert.equal(played.ok, true);
    assert.equal((await site.act({ do: "report" })).paused, false);
    const opened = await performWithRetry(probe, "perform open");
    assert.equal(opened.ok, true);

    // The host goes away: the extension starts it again and keeps reporting.
    const hosts = hostProcesses(chromium);
    assert.equal(hosts.length, 1, `host processes: ${hosts}`);
    process.kill(hosts[0], "SIGKILL");
    const reported = (await probe.ask("requests")).requests.length;
    await waitForItem(probe, (item) => item.playing, 20000);
    const restartDeadline = Date.now() + 20000;
    while ((await probe.ask("requests")).requests.length < reported + 3) {
      assert.ok(Date.now() < restartDeadline, "no requests after the host went away");
      await sleep(100);
    }
    assert.notDeepEqual(hostProcesses(chromium), hosts);

    // Forward presses the player's next button: the site moves to the next video in place,
    // with a new video element, and the same page goes on reporting it.
    const forward = await performWithRetry(probe, "perform forward");
    assert.equal(forward.ok, true);
    const next = await waitForItem(
      probe,
      (item) => item.identity.endsWith(`:${nextVideoId}`) && item.playing,
      60000,
    );
    assert.equal(sessionOf(next), session);
    assert.equal(next.title, `Noctavel test clip ${nextVideoId}`);
  } catch (error) {
    const output = fs.existsSync(log) ? fs.readFileSync(log, "utf8").slice(-4000) : "";
    t.diagnostic(`chromium's output:\n${output}`);
    throw error;
  }
});

// The command must be picked up and answered within 1.4 s; on a machine busy enough to miss
// that once, the panel's user would click again.
async function performWithRetry(probe, line) {
  let last = null;
  for (let attempt = 0; attempt < 3; attempt++) {
    last = await probe.ask(line, 10000);
    if (last.result) return last.result;
  }
  throw new Error(`${line}: no result (${JSON.stringify(last)})`);
}
