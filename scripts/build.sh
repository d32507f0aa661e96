#!/usr/bin/env bash
# Sets up what the builds need and makes them; with no BUILD named, all four:
#   scripts/build.sh [BUILD...]
#   native   the library, tool and tests for this machine (build/native)
#   win32    the 32-bit Windows product and its tests (build/win32)
#   win64    its 64-bit twin, whose tests run under Wine (build/win64)
#   web      the web page with the converter compiled to WebAssembly (build/web)
set -euo pipefail
cd "$(dirname "$0")/.."

builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(native win32 win64 web)
for build in "${builds[@]}"; do
  case $build in
    native | win32 | win64 | web) ;;
    *)
      echo "build.sh: unknown build '$build' (one of: native win32 win64 web)" >&2
      exit 2
      ;;
  esac
done
# Each build's set-up job has the build's name.
scripts/setup.sh "${builds[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
for build in "${builds[@]}"; do
  case $build in
    native) cmake -S . -B build/native ;;
    win32) cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake ;;
    win64) cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake ;;
  esac
done
for build in "${builds[@]}"; do
  case $build in
    web) web/build.sh ;;
    *) cmake --build "build/$build" -j "$jobs" ;;
  esac
done
