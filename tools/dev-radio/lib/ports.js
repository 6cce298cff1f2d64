"use strict";
// The one place that knows the stand-in's ports: the fixed demo ports of ports.json, moved
// by an offset, or all zero (the system picks free ports) for tests.
const FIXED = require("../ports.json");

const HOSTS = ["radio", "music", "web"];

function portPlan({ offset = 0, random = false } = {}) {
  const pick = (port) => (random ? 0 : port + offset);
  const plan = { control: pick(FIXED.control) };
  for (const host of HOSTS) {
    plan[host] = { https: pick(FIXED[host].https), http: pick(FIXED[host].http) };
  }
  return plan;
}

// Host names as the build settings take them: "127.0.0.1:<https port>".
function buildHosts(plan) {
  return Object.fromEntries(HOSTS.map((host) => [host, `127.0.0.1:${plan[host].https}`]));
}

module.exports = { HOSTS, portPlan, buildHosts };
