"use strict";
// One host's two ports on 127.0.0.1: the https port, which also answers plain http (an
// AzuraCast listen_url with the http scheme is turned into https by the page and must still
// reach the stream), and a plain http port. Both accept through our own TCP servers so that
// the host can be taken down (refused) or made to reset connections.
const http = require("node:http");
const https = require("node:https");
const net = require("node:net");

const TLS_HANDSHAKE = 0x16;

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      resolve(server.address().port);
    });
  });
}

class HostListener {
  // onReset(port) is told about every connection reset on purpose.
  constructor({ name, tls, handler, faults, ports, onReset }) {
    this.name = name;
    this.faults = faults;
    this.ports = { ...ports };
    this.onReset = onReset;
    this.sockets = new Set();
    const quiet = (err, socket) => socket.destroy();
    this.plain = http.createServer((req, res) => handler(req, res, "http"));
    this.secure = https.createServer({ ...tls, minVersion: "TLSv1.2" }, (req, res) => handler(req, res, "https"));
    this.plain.on("clientError", quiet);
    this.secure.on("tlsClientError", quiet);
    this.secure.on("clientError", quiet);
    this.tcp = {
      https: net.createServer((socket) => this.accept(socket, "https")),
      http: net.createServer((socket) => this.accept(socket, "http")),
    };
  }

  accept(socket, kind) {
    socket.on("error", () => {});
    if (this.faults.mode === "reset") {
      this.onReset(this.ports[kind]);
      socket.resetAndDestroy();
      return;
    }
    this.sockets.add(socket);
    socket.on("close", () => this.sockets.delete(socket));
    if (kind === "http") {
      this.plain.emit("connection", socket);
      return;
    }
    socket.once("data", (first) => {
      socket.pause();
      socket.unshift(first);
      (first[0] === TLS_HANDSHAKE ? this.secure : this.plain).emit("connection", socket);
      process.nextTick(() => socket.resume());
    });
  }

  async start() {
    for (const kind of ["https", "http"]) {
      if (!this.tcp[kind].listening) this.ports[kind] = await listen(this.tcp[kind], this.ports[kind]);
    }
    return this.ports;
  }

  // Stops accepting and drops every open connection; start() opens the same ports again.
  async stop() {
    const closing = Object.values(this.tcp)
      .filter((s) => s.listening)
      .map((s) => new Promise((resolve) => s.close(() => resolve())));
    for (const socket of this.sockets) socket.destroy();
    await Promise.all(closing);
  }
}

module.exports = { HostListener };
