"use strict";
// The web host's small HTML pages: the three legal pages the info sheet links to, and an index.

const PAGES = {
  "/datenschutz": {
    title: "Datenschutz",
    body: "<p>Diese Seite gehört zum lokalen Testserver von ZENTROVA Radio. Er speichert keine " +
      "personenbezogenen Daten; Anfragen werden nur im Protokoll des Testservers vermerkt.</p>",
  },
  "/impressum": {
    title: "Impressum",
    body: "<p>ZENTROVA Radio (Demo)<br>Musterstraße 1<br>12345 Beispielstadt</p>" +
      "<p>Dies ist ein lokaler Testserver ohne Verbindung nach außen.</p>",
  },
  "/support": {
    title: "Support & Kontakt",
    body: "<p>Fragen zur Desktop-App? Im Demo-Betrieb antwortet niemand, aber die Seite lädt.</p>",
  },
  "/": {
    title: "ZENTROVA Radio",
    body: '<ul><li><a href="/datenschutz">Datenschutz</a></li><li><a href="/impressum">Impressum</a></li>' +
      '<li><a href="/support">Support &amp; Kontakt</a></li></ul>',
  },
};

const escape = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");

function page(pathname) {
  const p = PAGES[pathname];
  if (!p) return null;
  const title = escape(p.title);
  return `<!DOCTYPE html>
<html lang="de">
<head><meta charset="utf-8"><title>${title} · ZENTROVA Radio</title>
<style>body{font-family:sans-serif;max-width:40em;margin:2em auto;padding:0 1em}h1{color:#d4202e}</style></head>
<body><h1>${title}</h1>${p.body}</body>
</html>
`;
}

module.exports = { page };
