#!/usr/bin/env bash
# Installs, on Debian, what building, packaging and testing need; installs only what is
# missing. The i386 architecture is added for wine32, which runs the 32-bit product itself
# on machines whose kernel executes 32-bit code.
set -euo pipefail

packages=(
  cmake make gcc g++ python3 git googletest
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 wine32:i386 fonts-wine xvfb xauth x11-utils imagemagick libx11-dev
  clang libclang-rt-14-dev valgrind hyperfine time bindfs strace
  zip unzip groff-base
  emscripten chromium firefox-esr webkit2gtk-driver nodejs
  user-mode-linux busybox-static e2fsprogs xfsprogs btrfs-progs dosfstools
)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
# Some Node.js builds bring their own npm; Debian's nodejs needs the npm package.
if ! command -v npm >/dev/null; then
  missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

