"use strict";
// An ESLint processor for pages that carry their script inline: the text of each plain
// <script> element is linted as a classic script, padded with blank lines so that every finding
// points at the page's own line.
const SCRIPT = /<script>([\s\S]*?)<\/script>/g;

function lineOf(text, index) {
  let line = 0;
  for (let at = text.indexOf("\n"); at !== -1 && at < index; at = text.indexOf("\n", at + 1)) {
    line += 1;
  }
  return line;
}

module.exports = {
  meta: { name: "inline-script" },
  preprocess(text) {
    const blocks = [];
    for (const found of text.matchAll(SCRIPT)) {
      const start = found.index + "<script>".length;
      blocks.push({ text: "\n".repeat(lineOf(text, start)) + found[1], filename: `${blocks.length}.js` });
    }
    return blocks;
  },
  postprocess(messages) {
    return messages.flat();
  },
  supportsAutofix: false,
};
