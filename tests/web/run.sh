#!/usr/bin/env bash
# Runs the browser tests of the web page, tests/web/page_test.mjs, in chromium, firefox-esr
# and WebKitGTK (see browser.mjs), and the tests of its ZIP writer, stored_zip_test.mjs.
#   tests/web/run.sh [PAGE [SETTINGS_CONVERT]]
# Defaults: build/web/settings-converter.html and build/native/cli/settings-convert.
# SETTINGS_WEB_ENGINES=chromium,firefox,webkit chooses the engines (default: all three);
# SETTINGS_WEB_CASES=PATTERN runs only the cases whose names match PATTERN;
# SETTINGS_WEB_SHOTS=DIR keeps the layout test's screenshots in DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
page="$(realpath "${1:-$root/build/web/settings-converter.html}")"
convert="$(realpath "${2:-$root/build/native/cli/settings-convert}")"
for file in "$page" "$convert"; do
  if [ ! -f "$file" ]; then
    echo "tests/web/run.sh: $file is missing; build it with scripts/build.sh" >&2
    exit 1
  fi
done
# node_modules is set up anew unless it holds every package at the version package.json pins.
cd "$root/tests/web"
if ! node -e '
  const pins = require("./package.json").dependencies;
  for (const [name, version] of Object.entries(pins)) {
    if (require(`./node_modules/${name}/package.json`).version !== version) process.exit(1);
  }' 2>/dev/null; then
  npm ci --no-audit --no-fund --ignore-scripts
fi
pattern=()
[ -n "${SETTINGS_WEB_CASES:-}" ] && pattern=(--test-name-pattern "$SETTINGS_WEB_CASES")
SETTINGS_PAGE="$page" SETTINGS_CONVERT="$convert" \
  exec node --test "${pattern[@]}" page_test.mjs stored_zip_test.mjs
