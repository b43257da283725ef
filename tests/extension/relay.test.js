// The service worker's logic: the one connection to the host and the favicon's fitting.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const relayModule = require(path.join(__dirname, "../../bridge/extension/relay.js"));
const { NativeRelay, ageOf, fittedSize, fitFavicon } = relayModule;
const { ManualTimers, settle } = require("./support.js");

// A native-messaging port whose host the test plays.
function fakeConnector() {
  const connector = {
    ports: [],
    connect(name) {
      const port = {
        name,
        posted: [],
        disconnected: false,
        messageListeners: [],
        disconnectListeners: [],
        onMessage: { addListener: (listener) => port.messageListeners.push(listener) },
        onDisconnect: { addListener: (listener) => port.disconnectListeners.push(listener) },
        postMessage(message) {
          if (port.disconnected) throw new Error("Attempting to use a disconnected port object");
          port.posted.push(message);
        },
        disconnect() {
          port.disconnected = true;
        },
        // The host's side.
        reply(message) {
          for (const listener of port.messageListeners) listener(message);
        },
        hostExits() {
          port.disconnected = true;
          for (const listener of port.disconnectListeners) listener();
        },
      };
      connector.ports.push(port);
      return port;
    },
  };
  return connector;
}

function relayWith(connector, timers) {
  return new NativeRelay({
    connect: (name) => connector.connect(name),
    timers,
    now: () => timers.now,
  });
}

// Resolves to ["ok", value] or ["failed", message], without throwing.
function outcome(promise) {
  return promise.then(
    (value) => ["ok", value],
    (error) => ["failed", error.message],
  );
}

test("one connection carries every request and replies are matched in order", async () => {
  const connector = fakeConnector();
  const timers = new ManualTimers();
  const relay = relayWith(connector, timers);
  const first = outcome(relay.send({ n: 1 }));
  const second = outcome(relay.send({ n: 2 }));
  assert.equal(connector.ports.length, 1);
  assert.equal(connector.ports[0].name, "local.noctavel.youtube");
  assert.deepEqual(connector.ports[0].posted, [{ n: 1 }, { n: 2 }]);
  connector.ports[0].reply({ command: "a" });
  connector.ports[0].reply({});
  assert.deepEqual(await first, ["ok", { command: "a" }]);
  assert.deepEqual(await second, ["ok", {}]);
});

test("a host that goes away fails what waits, and the next request starts it again", async () => {
  const connector = fakeConnector();
  const timers = new ManualTimers();
  const relay = relayWith(connector, timers);
  const answered = outcome(relay.send({ n: 1 }));
  connector.ports[0].reply({});
  await answered;
  const waiting = outcome(relay.send({ n: 2 }));
  connector.ports[0].hostExits();
  assert.equal((await waiting)[0], "failed");
  assert.equal(relay.connected, false);

  const again = outcome(relay.send({ n: 3 }));
  assert.equal(connector.ports.length, 2);
  connector.ports[1].reply({});
  assert.deepEqual(await again, ["ok", {}]);
});

test("a host that never answers is not started for every request", async () => {
  const connector = fakeConnector();
  const timers = new ManualTimers();
  const relay = relayWith(connector, timers);
  const first = outcome(relay.send({}));
  connector.ports[0].hostExits(); // not installed, or refused the origin
  assert.equal((await first)[0], "failed");
  assert.equal((await outcome(relay.send({})))[0], "failed");
  assert.equal(connector.ports.length, 1);
  await timers.advance(2500);
  relay.send({}).catch(() => {});
  assert.equal(connector.ports.length, 2);
});

test("a reply that does not come closes the connection so later replies stay in order", async () => {
  const connector = fakeConnector();
  const timers = new ManualTimers();
  const relay = relayWith(connector, timers);
  const stuck = outcome(relay.send({}));
  await timers.advance(relayModule.replySeconds * 1000 + 1);
  assert.equal((await stuck)[0], "failed");
  assert.equal(connector.ports[0].disconnected, true);
  assert.equal(timers.count, 0);
});

test("an idle connection is closed, leaving no timer behind", async () => {
  const connector = fakeConnector();
  const timers = new ManualTimers();
  const relay = relayWith(connector, timers);
  const answered = outcome(relay.send({}));
  connector.ports[0].reply({});
  await answered;
  await timers.advance(relayModule.idleSeconds * 1000 - 100);
  assert.equal(relay.connected, true);
  await timers.advance(200);
  assert.equal(relay.connected, false);
  assert.equal(connector.ports[0].disconnected, true);
  assert.equal(timers.count, 0);
});

test("a port that refuses the message fails the request", async () => {
  const connector = fakeConnector();
  const timers = new ManualTimers();
  const relay = relayWith(connector, timers);
  relay.send({}).catch(() => {});
  connector.ports[0].disconnected = true; // gone without telling yet
  assert.equal((await outcome(relay.send({})))[0], "failed");
  await settle();
  assert.equal(relay.connected, false);
});

test("the age of a state is never negative", () => {
  assert.equal(ageOf(1000, 1250), 0.25);
  assert.equal(ageOf(1000, 900), 0); // the clock stepped back
  assert.equal(ageOf(undefined, 900), 0);
});

// A PNG's signature and header chunk with the given size, then filler.
function png(width, height, totalBytes = 64) {
  const bytes = new Uint8Array(Math.max(totalBytes, 33));
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
  bytes.set([0x49, 0x48, 0x44, 0x52], 12);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return bytes;
}

// Drawing that records the sizes asked for and yields `bytesPerPixel` bytes a pixel.
function recordingDraw(bytesPerPixel) {
  const sizes = [];
  return {
    sizes,
    draw: async (bytes, width, height) => {
      sizes.push([width, height]);
      return png(width, height, Math.round(width * height * bytesPerPixel));
    },
  };
}

test("favicons are fitted into 64 × 64 pixels and 8192 characters of Base64", async () => {
  const cases = [
    {
      what: "a small PNG is sent as it is",
      bytes: png(16, 16, 300),
      natural: { width: 16, height: 16 },
      drawn: [],
    },
    {
      what: "a large PNG is drawn at 64 pixels, keeping its shape",
      bytes: png(256, 128, 2000),
      natural: { width: 256, height: 128 },
      drawn: [[64, 32]],
    },
    {
      what: "a PNG whose text is too long is drawn smaller until it fits",
      bytes: png(64, 64, 7000),
      natural: { width: 64, height: 64 },
      bytesPerPixel: 2,
      drawn: [
        [64, 64],
        [32, 32],
      ],
    },
    {
      what: "another format is drawn as PNG at its own size",
      bytes: new Uint8Array([0, 0, 1, 0, 1, 0, 48, 16]), // an icon file
      natural: { width: 48, height: 16 },
      drawn: [[48, 16]],
    },
  ];
  for (const c of cases) {
    const drawing = recordingDraw(c.bytesPerPixel || 0.5);
    const text = await fitFavicon(c.bytes, { sizeOf: async () => c.natural, draw: drawing.draw });
    assert.deepEqual(drawing.sizes, c.drawn, c.what);
    assert.ok(text && text.length <= 8192, c.what);
    const sent = Buffer.from(text, "base64");
    assert.equal(sent.readUInt32BE(16) <= 64 && sent.readUInt32BE(20) <= 64, true, c.what);
    if (c.drawn.length === 0) assert.equal(text, Buffer.from(c.bytes).toString("base64"), c.what);
  }
});

test("a favicon that cannot be read or made small enough is left out", async () => {
  const unreadable = await fitFavicon(new Uint8Array([1, 2, 3]), {
    sizeOf: async () => {
      throw new Error("not a picture");
    },
    draw: async () => new Uint8Array(),
  });
  assert.equal(unreadable, null);
  const huge = await fitFavicon(png(64, 64, 9000), {
    sizeOf: async () => ({ width: 64, height: 64 }),
    draw: async () => png(16, 16, 9000), // noise does not shrink
  });
  assert.equal(huge, null);
});

test("fitting keeps the shape and never goes below one pixel", () => {
  assert.deepEqual(fittedSize(200, 100, 64), { width: 64, height: 32 });
  assert.deepEqual(fittedSize(20, 10, 64), { width: 20, height: 10 });
  assert.deepEqual(fittedSize(1000, 1, 16), { width: 16, height: 1 });
});
