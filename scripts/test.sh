#!/usr/bin/env bash
# Sets everything up, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh

export WINEDEBUG=-all
status=0
for dir in build/native build/win32 build/win64; do
  echo "=== tests in $dir"
  ctest --test-dir "$dir" --output-on-failure || status=1
done
echo "=== the web page in chromium (build/web)"
tests/web/run.sh || status=1
echo "=== sanitized tests and a 60-second fuzz run in build/sanitize"
scripts/sanitize-and-fuzz.sh 60 || status=1
[ $status -eq 0 ] && echo "All tests passed." || echo "Some tests FAILED."
exit $status
