"use strict";
// Where the build puts what the end-to-end tests use. ctest passes ZR_BUILD_DIR, ZR_DBUS_PEER
// and ZR_PROPERTY_REQUESTS; run by hand from the repository, the build is `build/`.
const fs = require("node:fs");
const path = require("node:path");

const repoRoot = path.resolve(__dirname, "..", "..", "..");

function buildDir() {
  return path.resolve(process.env.ZR_BUILD_DIR || path.join(repoRoot, "build"));
}

// The program itself.
function programPath() {
  return path.join(buildDir(), "zentrova-radio");
}

// The stand-in servers' state folder that the demo build was configured with.
function devRadioState() {
  return path.join(buildDir(), "dev-radio");
}

// A text setting the build was configured with.
function cachedSetting(name) {
  const cache = fs.readFileSync(path.join(buildDir(), "CMakeCache.txt"), "utf8");
  const m = new RegExp(`^${name}:STRING=(.*)$`, "m").exec(cache);
  if (!m) throw new Error(`no ${name} in ${buildDir()}/CMakeCache.txt`);
  return m[1];
}

// The application identifier the build was configured with; prefs.json lives in
// $XDG_CONFIG_HOME/<identifier>/.
function appIdentifier() {
  return cachedSetting("ZR_APP_IDENTIFIER");
}

// The manifest's platform keys the build's updater tries, in its order.
function updatePlatformKeys() {
  const base = `${cachedSetting("ZR_UPDATE_TARGET")}-${cachedSetting("ZR_UPDATE_ARCH")}`;
  const kind = cachedSetting("ZR_INSTALLER_KIND");
  return kind === "unknown" ? [base] : [`${base}-${kind}`, base];
}

// How far this build shifted the stand-in's fixed ports (ZR_DEMO_PORT_OFFSET), so that builds
// of several checkouts can run their end-to-end tests on one machine at once.
function demoPortOffset() {
  const cache = fs.readFileSync(path.join(buildDir(), "CMakeCache.txt"), "utf8");
  const m = /^ZR_DEMO_PORT_OFFSET:STRING=(\d+)$/m.exec(cache);
  return m ? Number(m[1]) : 0;
}

// A helper program of the toolkit that CMake builds: where `variable` says, or in the build.
function helperPath(variable, target) {
  const file = process.env[variable] || path.join(buildDir(), "tests", "e2e", "support", target);
  if (!fs.existsSync(file)) throw new Error(`${file} is missing: build the target ${target}`);
  return file;
}

const dbusPeerPath = () => helperPath("ZR_DBUS_PEER", "zr-dbus-peer");
const propertyRequestsPath = () => helperPath("ZR_PROPERTY_REQUESTS", "zr-property-requests");

module.exports = { repoRoot, buildDir, programPath, devRadioState, dbusPeerPath, propertyRequestsPath, appIdentifier, updatePlatformKeys, demoPortOffset };
