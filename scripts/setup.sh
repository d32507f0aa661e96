#!/usr/bin/env bash
# Installs, on Debian, what one job needs, and only what is missing:
#   scripts/setup.sh cli         build the command-line tool for this machine
#   scripts/setup.sh dialog32    build the 32-bit dialog program and run it under Wine
#   scripts/setup.sh dialog64    the same with its 64-bit twin, for kernels without 32-bit code
#   scripts/setup.sh native      build the library, tool and tests for this machine
#   scripts/setup.sh win32       build the 32-bit Windows programs and their tests
#   scripts/setup.sh win64       the same as 64-bit programs
#   scripts/setup.sh quick       the native build and its quick tests (scripts/test.sh quick)
#   scripts/setup.sh web         build the web page
#   scripts/setup.sh package     build the download packages
#   scripts/setup.sh test        everything: every build and every test (the default)
# Several jobs may be named at once. Each package is listed once, in the one group it
# belongs to; a job is the groups it needs.
# Where there is no apt-get, nothing is installed: the job's commands are looked up and
# any that is missing is named, so the user can install it with the system's own tools.
set -euo pipefail

declare -A groups=(
  [cmake]="cmake make"
  [native]="g++"
  [cross32]="g++-mingw-w64-i686 binutils-mingw-w64-i686"
  [cross64]="g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64"
  [cross_arm64]="g++-aarch64-linux-gnu"
  [wine]="fonts-wine"
  [wine32]="wine32:i386"
  [wine64]="wine64"
  [page]="emscripten nodejs python3"
  [archives]="git zip"
  [unit]="googletest"
  [quick_checks]="groff-base strace"
  [display]="xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick libx11-dev"
  [checks]="clang libclang-rt-14-dev valgrind hyperfine time bindfs unzip"
  [browsers]="chromium firefox-esr webkit2gtk-driver"
  [power_cut]="user-mode-linux busybox-static e2fsprogs xfsprogs btrfs-progs dosfstools"
  [fresh_system]="debootstrap"
  [package_checks]="qemu-user lintian"
)
declare -A jobs=(
  [cli]="cmake native"
  [dialog32]="cmake cross32 wine wine32"
  [dialog64]="cmake cross64 wine wine64"
  [native]="cmake native unit"
  [win32]="cmake cross32 wine wine32 unit"
  [win64]="cmake cross64 wine wine64 unit"
  [quick]="cmake native unit quick_checks"
  [web]="page"
  [package]="cmake native cross32 cross_arm64 page archives"
  [test]="${!groups[*]}"
)
# The commands a job needs, for systems without apt-get.
declare -A jobCommands=(
  [cli]="cmake make c++"
  [native]="cmake make c++"
  [quick]="cmake make c++"
)

chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=(test)
packages=()
for job in "${chosen[@]}"; do
  [ -n "${jobs[$job]:-}" ] || {
    echo "setup.sh: unknown job '$job' (one of: ${!jobs[*]})" >&2
    exit 2
  }
  for group in ${jobs[$job]}; do
    read -r -a groupPackages <<<"${groups[$group]}"
    packages+=("${groupPackages[@]}")
  done
done

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  missing=()
  for job in "${chosen[@]}"; do
    [ -n "${jobCommands[$job]:-}" ] || {
      echo "setup.sh: the '$job' job is set up only on Debian and its derivatives (apt-get)" >&2
      exit 1
    }
    for command in ${jobCommands[$job]}; do
      command -v "$command" >/dev/null || missing+=("$command")
    done
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup.sh: please install ${missing[*]} (a C++17 compiler and CMake 3.16 or later) with your system's package manager" >&2
    exit 1
  fi
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
# Some Node.js builds bring their own npm; Debian's nodejs needs the npm package. Only the
# browser tests use npm.
if [[ " ${packages[*]} " == *" chromium "* ]] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
[ ${#missing[@]} -gt 0 ] || exit 0

# The i386 architecture is added only for wine32, which runs the 32-bit product itself on
# machines whose kernel executes 32-bit code.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
