// The extension as it ships: its manifest names files that exist, and its public key gives the
// identifier the build admits.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const root = path.join(__dirname, "../..");
const extension = path.join(root, "bridge/extension");
const manifest = JSON.parse(fs.readFileSync(path.join(extension, "manifest.json"), "utf8"));

// Chrome's rule: the first 128 bits of the SHA-256 of the public key, as letters a to p.
function identifierOf(key) {
  const digest = crypto.createHash("sha256").update(Buffer.from(key, "base64")).digest("hex");
  return Array.from(digest.slice(0, 32), (digit) =>
    String.fromCharCode(97 + parseInt(digit, 16)),
  ).join("");
}

// The build setting, as CTest passes it, else its default in the build files.
function developmentIdentifier() {
  if (process.env.NOCTAVEL_CHROME_DEVELOPMENT_ID) return process.env.NOCTAVEL_CHROME_DEVELOPMENT_ID;
  const build = fs.readFileSync(path.join(root, "bridge/CMakeLists.txt"), "utf8");
  return build.match(/set\(NOCTAVEL_CHROME_DEVELOPMENT_ID "([a-p]{32})"/)[1];
}

test("the manifest key gives the identifier the bridge admits", () => {
  const key = crypto.createPublicKey({
    key: Buffer.from(manifest.key, "base64"),
    format: "der",
    type: "spki",
  });
  assert.equal(key.asymmetricKeyType, "rsa");
  assert.equal(identifierOf(manifest.key), developmentIdentifier());
});

test("every script the manifest names ships beside it", () => {
  const scripts = [
    manifest.background.service_worker,
    ...manifest.content_scripts.flatMap((entry) => entry.js),
  ];
  for (const script of scripts) assert.ok(fs.existsSync(path.join(extension, script)), script);
  const worker = fs.readFileSync(path.join(extension, manifest.background.service_worker), "utf8");
  for (const [, imported] of worker.matchAll(/importScripts\("([^"]+)"\)/g))
    assert.ok(fs.existsSync(path.join(extension, imported)), imported);
  assert.equal(manifest.manifest_version, 3);
});
