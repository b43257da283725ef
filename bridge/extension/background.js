// The service worker: relays the pages' reports to the application over one native-messaging
// connection, opens a page's tab when asked, and reports which tab makes sound. The browser
// may stop it at any time; everything a page needs lives in the page, and what lives here is
// found again on the next event.
"use strict";

importScripts("relay.js");

const { NativeRelay, ageOf, fitFavicon } = NoctavelRelay;

const timers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (id) => clearTimeout(id),
};
function connect(name) {
  const port = chrome.runtime.connectNative(name);
  // Reading the reason marks it seen; the relay deals with the loss.
  port.onDisconnect.addListener(() => void chrome.runtime.lastError);
  return port;
}

const relay = new NativeRelay({
  connect,
  timers,
  now: () => Date.now(),
});

// Sends a request with its age counted now; resolves to the application's reply.
function relayRequest(request) {
  const { takenAt, ...state } = request.state || {};
  const message = { ...request };
  if (request.state) message.state = { ...state, age: ageOf(takenAt, Date.now()) };
  else delete message.state;
  return relay.send(message);
}

async function report(request, sender) {
  const tab = sender.tab && sender.tab.id;
  if (!Number.isInteger(tab) || !request || typeof request.session !== "string")
    return { failed: true };
  if (request.state) request.state.tab = tab;
  try {
    return { tab, reply: await relayRequest(request) };
  } catch {
    return { failed: true };
  }
}

async function openTab(sender) {
  const tab = sender.tab;
  if (!tab) return { ok: false };
  try {
    await chrome.tabs.update(tab.id, { active: true });
    await chrome.windows.update(tab.windowId, { focused: true });
    return { ok: true };
  } catch {
    return { ok: false };
  }
}

chrome.runtime.onMessage.addListener((message, sender, respond) => {
  if (sender.id !== chrome.runtime.id || !message) return false;
  const answer =
    message.type === "report"
      ? report(message.request, sender)
      : message.type === "open"
        ? openTab(sender)
        : null;
  if (!answer) return false;
  answer.then(respond);
  return true; // the answer comes later
});

// ---------------------------------------------------------------------------------------------
// The audible tab: reported on a session of this worker's own while some tab makes sound,
// often enough to stay fresh, and once more without it when the sound stops.

const browserSession = crypto.randomUUID();
const audibleReportSeconds = 1;
let audible = null; // { tab, icon, pageUrl }
let audibleTimer = null;

async function pngOfSize(bytes, width, height) {
  const picture = await createImageBitmap(new Blob([bytes]));
  const canvas = new OffscreenCanvas(width, height);
  canvas.getContext("2d").drawImage(picture, 0, 0, width, height);
  const blob = await canvas.convertToBlob({ type: "image/png" });
  return new Uint8Array(await blob.arrayBuffer());
}

async function naturalSize(bytes) {
  const picture = await createImageBitmap(new Blob([bytes]));
  return { width: picture.width, height: picture.height };
}

// The browser's own copy of a page's favicon.
async function faviconOf(pageUrl) {
  const address = new URL(chrome.runtime.getURL("/_favicon/"));
  address.searchParams.set("pageUrl", pageUrl);
  address.searchParams.set("size", "32");
  try {
    const response = await fetch(address.href);
    if (!response.ok) return null;
    const bytes = new Uint8Array(await response.arrayBuffer());
    return await fitFavicon(bytes, { sizeOf: naturalSize, draw: pngOfSize });
  } catch {
    return null;
  }
}

async function findAudibleTab() {
  const tabs = await chrome.tabs.query({ audible: true });
  if (tabs.length === 0) return null;
  // The one the user touched last.
  tabs.sort((a, b) => (b.lastAccessed || 0) - (a.lastAccessed || 0));
  const tab = tabs[0];
  if (!tab.url) return null;
  if (audible && audible.tab === tab.id && audible.pageUrl === tab.url) return audible;
  const icon = await faviconOf(tab.url);
  return icon ? { tab: tab.id, icon, pageUrl: tab.url } : null;
}

function sendAudible() {
  const request = { session: browserSession };
  if (audible) request.audibleTab = { tab: audible.tab, icon: audible.icon };
  return relay.send(request).catch(() => {});
}

function scheduleAudible() {
  if (audibleTimer !== null || !audible) return;
  audibleTimer = setTimeout(() => {
    audibleTimer = null;
    if (!audible) return;
    sendAudible().then(scheduleAudible);
  }, audibleReportSeconds * 1000);
}

async function refreshAudible() {
  const before = audible;
  try {
    audible = await findAudibleTab();
  } catch {
    audible = null;
  }
  if (audible || before) sendAudible();
  if (!audible && audibleTimer !== null) {
    clearTimeout(audibleTimer);
    audibleTimer = null;
  }
  scheduleAudible();
}

chrome.tabs.onUpdated.addListener((tabId, change) => {
  if ("audible" in change || (audible && audible.tab === tabId && "url" in change)) refreshAudible();
});
chrome.tabs.onRemoved.addListener((tabId) => {
  if (audible && audible.tab === tabId) refreshAudible();
});
// A worker started again finds a tab that was already making sound.
refreshAudible();
