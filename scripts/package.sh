#!/usr/bin/env bash
# Sets up, builds what goes into the download packages (and nothing else) and writes them
# into dist/:
#   SettingsConverter-VERSION-win32.zip           the 32-bit Windows programs and README.txt
#   settings-convert-VERSION-linux-x86_64.tar.gz  the static Linux tool, its manual page, README
#   settings-convert-VERSION-linux-arm64.tar.gz   the same for 64-bit ARM
#   settings-convert_VERSION_amd64.deb            the same tool as Debian packages, for apt
#   settings-convert_VERSION_arm64.deb
#   settings-converter-VERSION.html               the web page, one file for any browser
#   SHA256SUMS                                    for all of them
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
# The Linux tool for each processor, x86-64 natively and arm64 with the cross compiler.
processors=(x86_64 arm64)
declare -A linuxToolchain=([x86_64]="" [arm64]=cmake/aarch64-linux-gnu.cmake)
for processor in "${processors[@]}"; do
  cmake -S . -B "$build/linux-$processor" ${linuxToolchain[$processor]:+-DCMAKE_TOOLCHAIN_FILE=${linuxToolchain[$processor]}} \
    -DCMAKE_BUILD_TYPE=Release -DSETTINGS_BUILD_TESTS=OFF -DSETTINGS_STATIC_TOOL=ON >/dev/null
done
cmake --build "$build/win32" -j "$jobs"
for processor in "${processors[@]}"; do
  cmake --build "$build/linux-$processor" -j "$jobs"
done
"$root/web/build.sh" "$build/web"

version=$("$build/linux-x86_64/cli/settings-convert" --version | sed -n 's/^settings-convert //p')
[ -n "$version" ] || { echo "package.sh: the tool does not tell its version" >&2; exit 1; }
# A release's changelog entry comes with its version.
changelogVersion=$(sed -n '1s/^settings-convert (\([^)]*\)).*/\1/p' package/deb/changelog)
[ "$changelogVersion" = "$version" ] || {
  echo "package.sh: package/deb/changelog begins with version '$changelogVersion', not $version: add its entry" >&2
  exit 1
}
synopsis=$(sed -n '1s/^Usage: settings-convert //p' cli/usage.txt)
zipName=SettingsConverter-$version-win32.zip
pageName=settings-converter-$version.html
folder=settings-convert-$version
declare -A debArch=([x86_64]=amd64 [arm64]=arm64)
declare -A processorName=([x86_64]=x86-64 [arm64]=arm64)
linuxNames=()

# A guide from package/, with the version, the tool's usage and each NAME=VALUE filled in.
fill_in() {
  local file=$1 pair edits=(-e "s/@VERSION@/$version/g" -e "s/@SYNOPSIS@/$synopsis/g")
  shift
  for pair in "$@"; do edits+=(-e "s|@${pair%%=*}@|${pair#*=}|g"); done
  sed "${edits[@]}" "$file"
}

stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage/win32" "$stage/dist"

# Windows: three files at the top of the zip; the guide with CRLF line ends for Notepad.
cp "$build/win32/SettingsConverter.exe" "$build/win32/cli/settings-convert.exe" "$stage/win32/"
fill_in package/README.txt | sed 's/$/\r/' >"$stage/win32/README.txt"

# Linux, for each processor: a folder for the tar.gz, laid out by the install rules, and the
# tree of a Debian package, whose control file names no dependency: the tool needs none.
for processor in "${processors[@]}"; do
  linuxBuild=$build/linux-$processor
  arch=${debArch[$processor]}
  if readelf -d "$linuxBuild/cli/settings-convert" | grep -q '(NEEDED)'; then
    echo "package.sh: the $processor tool loads shared libraries; its package would lack their dependencies" >&2
    exit 1
  fi
  tarRoot=$stage/linux-$processor
  cmake --install "$linuxBuild" --prefix "$tarRoot/$folder" --strip >/dev/null
  { fill_in package/README PROCESSOR="${processorName[$processor]}" COMMAND=bin/settings-convert \
      MANUAL="man -l share/man/man1/settings-convert.1"
    fill_in package/README-tar.gz DEB_ARCH="$arch"; } >"$tarRoot/$folder/README"

  debRoot=$stage/deb-$arch
  doc=$debRoot/usr/share/doc/settings-convert
  cmake --install "$linuxBuild" --prefix "$debRoot/usr" --strip >/dev/null
  gzip -9 -n "$debRoot/usr/share/man/man1/settings-convert.1"
  mkdir -p "$doc" "$debRoot/DEBIAN"
  { fill_in package/README PROCESSOR="${processorName[$processor]}" COMMAND=settings-convert \
      MANUAL="man settings-convert"
    cat package/README-deb; } >"$doc/README"
  cp package/deb/copyright "$doc/copyright"
  install -D -m 644 package/deb/lintian-overrides "$debRoot/usr/share/lintian/overrides/settings-convert"
  gzip -9 -n <package/deb/changelog >"$doc/changelog.gz"
  # Installed-Size as dpkg counts it: KiB rounded up for each file, one for each folder.
  installedSize=$(find "$debRoot/usr" \( -type f -printf '%s\n' \) -o -printf '0\n' |
    awk '{ total += $1 ? int(($1 + 1023) / 1024) : 1 } END { print total }')
  fill_in package/deb/control.in DEB_ARCH="$arch" INSTALLED_SIZE="$installedSize" >"$debRoot/DEBIAN/control"
  (cd "$debRoot" && find usr -type f | sort | xargs md5sum) >"$debRoot/DEBIAN/md5sums"
  linuxNames+=("settings-convert-$version-linux-$processor.tar.gz" "settings-convert_${version}_$arch.deb")
done

find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage/win32/"*.exe "$stage"/linux-*/"$folder/bin/settings-convert" "$stage"/deb-*/usr/bin/settings-convert
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# zip -X: no owners or extra time fields; -D: no directory entries; names in a fixed order.
(cd "$stage/win32" && zip -q -X -D "$stage/dist/$zipName" README.txt SettingsConverter.exe settings-convert.exe)
for processor in "${processors[@]}"; do
  (cd "$stage/linux-$processor" && tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
    --numeric-owner --format=gnu -cf - "$folder") | gzip -9 -n >"$stage/dist/settings-convert-$version-linux-$processor.tar.gz"
  # dpkg-deb sorts the names, takes its times from SOURCE_DATE_EPOCH and, with
  # --root-owner-group, gives every file to root.
  arch=${debArch[$processor]}
  dpkg-deb --root-owner-group -Zxz -z9 --build "$stage/deb-$arch" \
    "$stage/dist/settings-convert_${version}_$arch.deb" >/dev/null
done
cp "$build/web/settings-converter.html" "$stage/dist/$pageName"
chmod 644 "$stage/dist/$pageName"
packages=("$zipName" "${linuxNames[@]}" "$pageName")
(cd "$stage/dist" && sha256sum "${packages[@]}" >SHA256SUMS)

# dist/ is replaced only once every file is complete.
rm -rf dist
mv "$stage/dist" dist
echo "Packages for version $version (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH) in dist/:"
(cd dist && ls -l "${packages[@]}" && cat SHA256SUMS)
