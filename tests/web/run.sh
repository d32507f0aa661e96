#!/usr/bin/env bash
# Runs the browser tests of the web page: tests/web/page_test.mjs in Debian's chromium.
#   tests/web/run.sh [PAGE [SETTINGS_CONVERT]]
# Defaults: build/web/settings-converter.html and build/native/cli/settings-convert.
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
if [ ! -d "$root/tests/web/node_modules" ]; then
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --ignore-scripts)
fi
cd "$root/tests/web"
SETTINGS_PAGE="$page" SETTINGS_CONVERT="$convert" \
  exec node --test page_test.mjs
