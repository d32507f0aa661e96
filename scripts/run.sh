#!/usr/bin/env bash
# Sets up and builds only what it runs, then runs it:
#   scripts/run.sh            the dialog, Quimel SettingsConverter (under Wine on Linux)
#   scripts/run.sh FILE...    the command-line converter on the given files
# Converted files are written into the directory you run this from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=$(nproc 2>/dev/null || echo 2)

case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*)
    # On Windows the program runs as it is; any C++ compiler that CMake finds will do.
    cmake -S "$root" -B "$root/build/windows" -DSETTINGS_BUILD_TESTS=OFF >&2
    cmake --build "$root/build/windows" --config Release >&2
    if [ $# -gt 0 ]; then
      exec "$root/build/windows/cli/settings-convert" "$@"
    fi
    exec "$root/build/windows/SettingsConverter.exe"
    ;;
esac

# Configures DIR without the tests and builds TARGET in it; the rest are cmake's options.
build_target() {
  local dir=$1 target=$2
  shift 2
  cmake -S "$root" -B "$dir" -DSETTINGS_BUILD_TESTS=OFF "$@" >&2
  cmake --build "$dir" --target "$target" -j "$jobs" >&2
}

if [ $# -gt 0 ]; then
  "$root/scripts/setup.sh" cli >&2
  build_target "$root/build/run/native" settings-convert
  exec "$root/build/run/native/cli/settings-convert" "$@"
fi

# Told before anything is installed: without a display there is nothing to show the dialog on.
reason=""
if [ -z "${DISPLAY:-}" ]; then
  reason="DISPLAY is not set"
elif [[ $DISPLAY == :* ]]; then
  displayNumber=${DISPLAY#:}
  [ -S "/tmp/.X11-unix/X${displayNumber%%.*}" ] || reason="no X server runs at DISPLAY=$DISPLAY"
fi
if [ -n "$reason" ]; then
  cat >&2 <<EOF
scripts/run.sh: there is no display ($reason), so the dialog cannot be shown.
Run it from a graphical session, or use the command-line converter instead:
    scripts/run.sh FILE...
EOF
  exit 1
fi

# The product itself, the 32-bit program, wherever the kernel runs 32-bit code; else its
# 64-bit twin from the same sources. Asked before installing, since the 32-bit Wine is
# what would answer it afterwards.
if "$root/scripts/runs_32_bit_code.sh"; then
  bits=32 toolchain=mingw-i686 wine=/usr/lib/wine/wine
else
  echo "scripts/run.sh: this machine does not run 32-bit programs; starting the 64-bit build" >&2
  bits=64 toolchain=mingw-x86_64 wine=/usr/lib/wine/wine64
fi
"$root/scripts/setup.sh" "dialog$bits" >&2
build_target "$root/build/run/win$bits" SettingsConverter \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake"

# Wine keeps quiet, and a new prefix is made without Mono and Gecko, which the program
# does not use.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec "$wine" "$root/build/run/win$bits/SettingsConverter.exe"
