#!/usr/bin/env bash
# Sets everything up, builds everything and runs every test:
#   scripts/test.sh
# or, for the everyday loop, sets up and builds only build/native and runs its tests but
# the slow ones (CTest label "slow": power cuts, kills, valgrind, file systems, ...):
#   scripts/test.sh quick
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1-}" = quick ]; then
  scripts/setup.sh quick
  scripts/build.sh native
  if ctest --test-dir build/native --label-exclude slow --output-on-failure \
    -j "$(nproc 2>/dev/null || echo 2)"; then
    echo "All quick tests passed (the slow ones, the other builds and the page: scripts/test.sh)."
    exit 0
  fi
  echo "Some quick tests FAILED."
  exit 1
elif [ $# -gt 0 ]; then
  echo "test.sh: unknown argument '$1' (none, or quick)" >&2
  exit 2
fi

scripts/setup.sh
scripts/build.sh

export WINEDEBUG=-all
status=0
for dir in build/native build/win32 build/win64; do
  echo "=== tests in $dir"
  # A machine that refuses 32-bit code only inspects build/win32; it says so here.
  [ -f "$dir/tests-not-run.txt" ] && echo "note: $(cat "$dir/tests-not-run.txt")"
  ctest --test-dir "$dir" --output-on-failure || status=1
done
echo "=== the web page in chromium, firefox-esr and WebKitGTK (build/web)"
tests/web/run.sh || status=1
echo "=== the download packages, as shipped, and a second packaging of a fresh clone"
if scripts/package.sh; then
  tests/package/check_packages.sh dist build/win32 build/web/settings-converter.html || status=1
  tests/package/check_debs.sh dist || status=1
  tests/package/reproducible.sh || status=1
  echo "=== the amd64 Debian package installed, used and removed on a brand-new minimal Debian"
  tests/fresh_system/install_deb_on_fresh_debian.sh dist || status=1
else
  echo "scripts/package.sh FAILED"
  status=1
fi
echo "=== scripts/run.sh FILE on a brand-new minimal Debian, as a newcomer runs it"
tests/fresh_system/run_on_fresh_debian.sh || status=1
echo "=== sanitized tests and a 60-second fuzz run in build/sanitize"
scripts/sanitize-and-fuzz.sh 60 || status=1
[ $status -eq 0 ] && echo "All tests passed." || echo "Some tests FAILED."
exit $status
