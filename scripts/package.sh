#!/usr/bin/env bash
# Sets up, builds what goes into the download packages (and nothing else) and writes them
# into dist/:
#   SettingsConverter-VERSION-win32.zip           the 32-bit Windows programs and README.txt
#   settings-convert-VERSION-linux-x86_64.tar.gz  the static Linux tool, its manual page, README
#   settings-converter-VERSION.html               the web page, one file for any browser
#   SHA256SUMS                                    for all three
# The same commit gives the same bytes wherever and whenever it is packaged: times come
# from SOURCE_DATE_EPOCH (the last commit's, unless set), owners and order are fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh" package >&2

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || {
    echo "package.sh: not a git checkout; set SOURCE_DATE_EPOCH to the time to record" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
export LC_ALL=C TZ=UTC
umask 022

build=$root/build/package
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build/win32" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSETTINGS_BUILD_TESTS=OFF >/dev/null
cmake -S . -B "$build/linux" -DCMAKE_BUILD_TYPE=Release -DSETTINGS_BUILD_TESTS=OFF \
  -DSETTINGS_STATIC_TOOL=ON >/dev/null
cmake --build "$build/win32" -j "$jobs"
cmake --build "$build/linux" -j "$jobs"
"$root/web/build.sh" "$build/web"

version=$("$build/linux/cli/settings-convert" --version | sed -n 's/^settings-convert //p')
[ -n "$version" ] || { echo "package.sh: the tool does not tell its version" >&2; exit 1; }
synopsis=$(sed -n '1s/^Usage: settings-convert //p' cli/usage.txt)
zipName=SettingsConverter-$version-win32.zip
tarName=settings-convert-$version-linux-x86_64.tar.gz
pageName=settings-converter-$version.html
folder=settings-convert-$version

# A guide from package/, with the version and the tool's usage filled in.
fill_in() {
  sed -e "s/@VERSION@/$version/g" -e "s/@SYNOPSIS@/$synopsis/g" "$1"
}

stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage/win32" "$stage/linux" "$stage/dist"

# Windows: three files at the top of the zip; the guide with CRLF line ends for Notepad.
cp "$build/win32/SettingsConverter.exe" "$build/win32/cli/settings-convert.exe" "$stage/win32/"
fill_in package/README.txt | sed 's/$/\r/' >"$stage/win32/README.txt"

# Linux: the install rules lay out the folder.
cmake --install "$build/linux" --prefix "$stage/linux/$folder" --strip >/dev/null
fill_in package/README >"$stage/linux/$folder/README"

find "$stage/win32" "$stage/linux" -type d -exec chmod 755 {} +
find "$stage/win32" "$stage/linux" -type f -exec chmod 644 {} +
chmod 755 "$stage/win32/"*.exe "$stage/linux/$folder/bin/settings-convert"
find "$stage/win32" "$stage/linux" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# zip -X: no owners or extra time fields; -D: no directory entries; names in a fixed order.
(cd "$stage/win32" && zip -q -X -D "$stage/dist/$zipName" README.txt SettingsConverter.exe settings-convert.exe)
(cd "$stage/linux" && tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
  --numeric-owner --format=gnu -cf - "$folder") | gzip -9 -n >"$stage/dist/$tarName"
cp "$build/web/settings-converter.html" "$stage/dist/$pageName"
chmod 644 "$stage/dist/$pageName"
(cd "$stage/dist" && sha256sum "$zipName" "$tarName" "$pageName" >SHA256SUMS)

# dist/ is replaced only once every file is complete.
rm -rf dist
mv "$stage/dist" dist
echo "Packages for version $version (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH) in dist/:"
(cd dist && ls -l "$zipName" "$tarName" "$pageName" && cat SHA256SUMS)
