"use strict";
// The end-to-end toolkit: an isolated desktop session, programs run in it, the stand-in
// servers, and readers for what a user or the desktop can see. See README.md.
const { startSession, Session } = require("./session");
const { Program } = require("./program");
const { run, check, until, sleep } = require("./exec");
const { parse, format, gv } = require("./gvariant");
const { Image, parseXwd, colourDistance, parseHex } = require("./image");
const { loudness, bandLevel, bandLevels, makeTone, toDb } = require("./audio");
const { TrayItem, TrayMenu, plainLabel } = require("./tray");
const { MprisPlayer, parseMetadata } = require("./mpris");
const { DevRadio } = require("./devradio");
const { Peer, Watcher } = require("./peer");
const { Browser } = require("./browser");
const { descendants, commandName } = require("./procs");
const paths = require("./paths");

module.exports = {
  startSession, Session, Program,
  run, check, until, sleep,
  parseGVariant: parse, formatGVariant: format, gv,
  Image, parseXwd, colourDistance, parseHex,
  loudness, bandLevel, bandLevels, makeTone, toDb,
  TrayItem, TrayMenu, plainLabel, MprisPlayer, parseMetadata, DevRadio, Peer, Watcher, Browser,
  descendants, commandName, paths,
};
