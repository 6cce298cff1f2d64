"use strict";
// Command-line options of the form --name value and --flag.
function parseArgs(argv, { flags = [], values = [] }) {
  const options = {};
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i].replace(/^--/, "");
    if (flags.includes(name)) {
      options[name] = true;
    } else if (values.includes(name) && i + 1 < argv.length) {
      options[name] = argv[++i];
    } else {
      throw new Error(`unknown option ${argv[i]} (options: ${[...flags, ...values].map((o) => `--${o}`).join(" ")})`);
    }
  }
  return options;
}

module.exports = { parseArgs };
