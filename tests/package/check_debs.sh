#!/usr/bin/env bash
# Checks the Debian packages in DIST as apt receives them: lintian finds no error and no
# warning; each holds exactly the tool, its gzipped manual page and the files of
# /usr/share/doc that Debian's policy asks for; its control file has the usual fields and
# names no dependency, as the static tool has none; its tool is the very binary of the
# tar.gz of its processor, and the arm64 one converts under user-mode QEMU. Installing the
# amd64 package on a fresh Debian is tests/fresh_system/install_deb_on_fresh_debian.sh.
#
#   check_debs.sh DIST
source "$(dirname "$0")/../lib/test_lib.sh"
[ $# -eq 1 ] || { echo "usage: $0 DIST" >&2; exit 2; }
dist=$(realpath "$1")
make_work_dir
cd "$dist" || exit 1
tarball=$(ls settings-convert-*-linux-x86_64.tar.gz 2>/dev/null)
version=${tarball#settings-convert-}
version=${version%-linux-x86_64.tar.gz}
[ -n "$version" ] || { echo "FAIL: $dist holds no x86-64 tar.gz to take the version from"; exit 1; }
command -v lintian >/dev/null || { fail "lintian is missing: scripts/setup.sh installs it"; finish; }

declare -A processorOf=([amd64]=x86_64 [arm64]=arm64)
doc=usr/share/doc/settings-convert
expectedFiles="./usr/bin/settings-convert ./$doc/README ./$doc/changelog.gz ./$doc/copyright ./usr/share/lintian/overrides/settings-convert ./usr/share/man/man1/settings-convert.1.gz "

# FILE: a gzip stream made with -n: no file name and no time in its header.
gzipped_without_name() {
  local header
  header=$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')
  [[ $header == 1f8b08* && $((0x${header:6:2} & 8)) == 0 && ${header:8:8} == 00000000 ]]
}

for arch in amd64 arm64; do
  deb=settings-convert_${version}_$arch.deb
  [ -f "$deb" ] || { fail "$dist does not hold $deb"; continue; }
  processor=${processorOf[$arch]}

  lintian -I --show-overrides "$deb" >"$work/lintian-$arch.log" 2>&1
  lintianStatus=$?
  problems=$(grep -E '^[EW]: ' "$work/lintian-$arch.log")
  if [ $lintianStatus -eq 0 ] && [ -z "$problems" ]; then
    pass "lintian: no error or warning in $deb; it says: $(grep -E '^[IO]: ' "$work/lintian-$arch.log" | paste -s -d '|' | sed 's/|/; /g')"
  else
    fail "lintian on $deb, exit status $lintianStatus" "$(cat "$work/lintian-$arch.log")"
  fi

  begin_case "$deb holds the tool, its manual page and its documents, owned by root"
  listing=$(dpkg-deb -c "$deb")
  files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort | tr '\n' ' ')
  [ "$files" = "$expectedFiles" ] || fail "it holds '$files', expected '$expectedFiles'"
  owners=$(awk '{print $2}' <<<"$listing" | sort -u | tr '\n' ' ')
  [ "$owners" = "root/root " ] || fail "owners '$owners', expected root/root only"
  modes=$(awk '{print $1, $6}' <<<"$listing" | grep -v -E '^(drwxr-xr-x|-rw-r--r--) ' | tr '\n' ' ')
  [ "$modes" = "-rwxr-xr-x ./usr/bin/settings-convert " ] || fail "modes other than 755 and 644: $modes"
  unpacked=$work/$arch
  dpkg-deb -x "$deb" "$unpacked" || fail "dpkg-deb -x fails"
  tar -xzf "settings-convert-$version-linux-$processor.tar.gz" -C "$work" --one-top-level="tar-$arch" ||
    fail "cannot unpack the $processor tar.gz"
  fromTar=$work/tar-$arch/settings-convert-$version
  cmp -s "$unpacked/usr/bin/settings-convert" "$fromTar/bin/settings-convert" ||
    fail "usr/bin/settings-convert is not the binary of the $processor tar.gz"
  for file in "$unpacked/usr/share/man/man1/settings-convert.1.gz" "$unpacked/$doc/changelog.gz"; do
    gzipped_without_name "$file" || fail "${file#"$unpacked/"} is not compressed with gzip -n"
  done
  cmp -s <(zcat "$unpacked/usr/share/man/man1/settings-convert.1.gz") "$fromTar/share/man/man1/settings-convert.1" ||
    fail "the manual page is not the tar.gz's"
  [ "$(zcat "$unpacked/$doc/changelog.gz" | head -n 1)" = "settings-convert ($version) stable; urgency=medium" ] ||
    fail "the changelog does not begin with version $version: $(zcat "$unpacked/$doc/changelog.gz" | head -n 1)"
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$unpacked/$doc/copyright" &&
    grep -q '^Files: \*$' "$unpacked/$doc/copyright" && grep -q '^Copyright: ' "$unpacked/$doc/copyright" &&
    grep -q '^License: ' "$unpacked/$doc/copyright" || fail "the copyright file is not in the machine-readable format"
  grep -q "@[A-Z_]*@" "$unpacked/$doc/README" && fail "README has a placeholder left"
  grep -q "on ${processor/_/-}:" "$unpacked/$doc/README" && grep -q '^    man settings-convert$' "$unpacked/$doc/README" ||
    fail "README names another processor or another way to the manual page"

  begin_case "$deb: the control fields, and no dependency, as its tool loads no library"
  control=$(dpkg-deb -f "$deb")
  for field in Package:settings-convert "Version:$version" "Architecture:$arch" Section:utils Priority:optional; do
    value=$(dpkg-deb -f "$deb" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || fail "${field%%:*} is '$value', not '${field#*:}'"
  done
  [[ $(dpkg-deb -f "$deb" Maintainer) =~ ^[^\<]+\ \<[^@]+@[^\>]+\>$ ]] || fail "no Maintainer with name and address"
  description=$(dpkg-deb -f "$deb" Description)
  [ "$(head -n 1 <<<"$description")" = "$(sed -n 's/^settings-convert \\- //p' "$fromTar/share/man/man1/settings-convert.1")" ] ||
    fail "the one-line description is not the manual page's NAME line: $(head -n 1 <<<"$description")"
  [ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description: $description"
  size=$(dpkg-deb -f "$deb" Installed-Size)
  # Its files' bytes, rounded up to KiB; each folder may count for one more.
  actual=$(find "$unpacked" -type f -printf '%s\n' | awk '{ total += $1 } END { print int((total + 1023) / 1024) }')
  entries=$(find "$unpacked" | wc -l)
  ((size >= actual && size <= actual + entries)) || fail "Installed-Size $size KiB, but its files hold $actual KiB"
  dependencies=$(grep -E '^(Pre-)?Depends:' <<<"$control")
  needed=$(readelf -d "$unpacked/usr/bin/settings-convert" | grep '(NEEDED)')
  [ -z "$dependencies$needed" ] || fail "dependencies '$dependencies' for a tool that loads '$needed'"
done

# The arm64 package's own tool, under user-mode QEMU.
if ! command -v qemu-aarch64 >/dev/null; then
  fail "the arm64 package's tool under qemu-aarch64" "qemu-aarch64 is missing: scripts/setup.sh installs qemu-user"
elif [ -d "$work/arm64" ]; then
  begin_case "the arm64 package's usr/bin/settings-convert converts under qemu-aarch64"
  mkdir "$work/files"
  make_source "$work/files/old.bin" 70000
  written=$(cd "$work/files" && qemu-aarch64 "$work/arm64/usr/bin/settings-convert" old.bin 2>&1)
  [[ $written =~ $kConvertedName ]] && cmp -s "$work/files/$written" <(expected_output "$work/files/old.bin") ||
    fail "it printed '$written'; the folder holds $(ls "$work/files")"
fi
finish
