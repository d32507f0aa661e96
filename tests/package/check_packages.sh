#!/usr/bin/env bash
# Checks the download packages in DIST as a user receives them: the sums, exactly the
# promised files, the guide's line ends, the manual page, and the programs run from the
# unpacked folders: the 32-bit Windows programs under the 32-bit Wine (where this machine
# runs 32-bit code), the x86-64 Linux tool alone in an otherwise empty root directory and
# the arm64 one under user-mode QEMU, converting as the x86-64 one does; the web page
# opened from DIST in chromium, firefox-esr and WebKitGTK, converting files. (The Debian
# packages have check_debs.sh.)
#
#   check_packages.sh DIST WIN32_BUILD [TESTED_PAGE]
#
# WIN32_BUILD is the tested build/win32: its ui-driver.exe drives the unpacked dialog, and
# its programs must be the very bytes the zip holds. TESTED_PAGE, when given, is the tested
# build/web/settings-converter.html, which must be the very bytes of the packaged page.
source "$(dirname "$0")/../lib/test_lib.sh"
[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: $0 DIST WIN32_BUILD [TESTED_PAGE]" >&2; exit 2; }
dist=$(realpath "$1")
win32Build=$(realpath "$2")
testedPage=${3:+$(realpath "$3")}
here=$(cd "$(dirname "$0")" && pwd)
tests=$(dirname "$here")
source "$(dirname "$tests")/scripts/wine.sh"
# The dialog harness runs the driver and the program with this Wine.
export SETTINGS_WINE=$wine32

harness=$tests/windows/ui_test_harness.sh
make_work_dir
uiState=$work/ui-state
atExit+=('[ -f "$uiState/env" ] && bash "$harness" cleanup "$uiState" >/dev/null')

cd "$dist" || exit 1
zip=$(ls SettingsConverter-*-win32.zip 2>/dev/null)
tarball=$(ls settings-convert-*-linux-x86_64.tar.gz 2>/dev/null)
[ -f "$zip" ] && [ -f "$tarball" ] || { echo "FAIL: $dist does not hold the zip and the x86-64 tar.gz"; exit 1; }
version=${tarball#settings-convert-}
version=${version%-linux-x86_64.tar.gz}
# The command-line tests expect the packages' version from the tools.
export SETTINGS_PROJECT_VERSION=$version
page=settings-converter-$version.html
processors=(x86_64 arm64)
packages=("$zip" "$page")
for processor in "${processors[@]}"; do
  packages+=("settings-convert-$version-linux-$processor.tar.gz")
done
packages+=("settings-convert_${version}_amd64.deb" "settings-convert_${version}_arm64.deb")
for package in "${packages[@]}"; do
  [ -f "$package" ] || fail "$dist does not hold $package"
done

# --- the sums, and nothing else in dist/
if sha256sum -c SHA256SUMS >"$work/sums.log" 2>&1; then pass "sha256sum -c SHA256SUMS"
else fail "sha256sum -c SHA256SUMS: $(cat "$work/sums.log")"; fi
[ "$(ls | sort | tr '\n' ' ')" = "$(printf '%s\n' SHA256SUMS "${packages[@]}" | sort | tr '\n' ' ')" ] ||
  fail "dist/ holds other files than the packages and SHA256SUMS: $(ls)"
[ "$(awk '{print $2}' SHA256SUMS | sort | tr '\n' ' ')" = "$(printf '%s\n' "${packages[@]}" | sort | tr '\n' ' ')" ] ||
  fail "SHA256SUMS does not cover exactly the ${#packages[@]} packages"

# --- the zip: exactly three files at its top; the guide with CRLF line ends
entries=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$entries" = "README.txt SettingsConverter.exe settings-convert.exe " ] ||
  fail "$zip holds '$entries', expected README.txt SettingsConverter.exe settings-convert.exe"
mkdir "$work/win32"
unzip -q "$zip" -d "$work/win32" || fail "cannot unpack $zip"
readme=$work/win32/README.txt
lines=$(wc -l <"$readme")
crlfLines=$(grep -c $'\r$' "$readme")
if [ "$lines" -gt 0 ] && [ "$crlfLines" -eq "$lines" ] && [ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' ')" = 0d0a ]; then
  pass "README.txt: $lines lines, every one ending in CRLF"
else
  fail "README.txt: $crlfLines of $lines lines end in CRLF"
fi
grep -q "@[A-Z]*@" "$readme" && fail "README.txt has a placeholder left: $(grep "@[A-Z]*@" "$readme")"
grep -q "Quimel SettingsConverter $version" "$readme" || fail "README.txt does not name version $version"
LC_ALL=C grep -q '[^[:print:][:space:]]' "$readme" && fail "README.txt is not plain ASCII"

# The bytes the 32-bit tests ran are the bytes that ship.
for program in SettingsConverter.exe settings-convert.exe; do
  tested=$win32Build/$program
  [ "$program" = settings-convert.exe ] && tested=$win32Build/cli/$program
  if cmp -s "$work/win32/$program" "$tested"; then pass "$program in the zip is the tested $tested"
  else fail "$program in the zip differs from the tested $tested"; fi
done
case_of_run "the zip's programs import only Windows' own DLLs" "$work/imports.log" \
  bash "$tests/windows/check_imports.sh" i686-w64-mingw32-objdump 010b \
  "$work/win32/SettingsConverter.exe" "$work/win32/settings-convert.exe"

# The full and the small file system of the command-line test, for the shipped tools too
# (where mounting is permitted; elsewhere those cases are skipped).
bash "$tests/lib/mounted_dirs.sh" setup "$work/mounted"
export SETTINGS_TEST_FULL_DIR=$work/mounted/full SETTINGS_TEST_SMALL_DIR=$work/mounted/small

# The programs from the unpacked folder, under the 32-bit Wine.
# The console tool in the same prefix as the dialog, through the whole command-line test.
zip_cli_test() (
  . "$uiState/env" && unset DISPLAY && bash "$tests/cli/cli_test.sh" "$wine32" "$work/win32/settings-convert.exe"
)
dialogCases=(resources start_state chooser_other_dir rejected)
if ! why=$("$wine32" --version 2>&1); then
  why="'$wine32 --version' fails on this machine, which does not run 32-bit code: $(echo "$why" | head -n 1)"
  skip "the zip's settings-convert.exe under $wine32" "$why"
  for case in "${dialogCases[@]}"; do
    skip "the zip's SettingsConverter.exe under $wine32, dialog case $case" "$why"
  done
elif bash "$harness" setup "$uiState" >"$work/ui-setup.log" 2>&1; then
  case_of_run "the zip's settings-convert.exe under $wine32" "$work/cli.log" zip_cli_test
  for case in "${dialogCases[@]}"; do
    case_of_run "the zip's SettingsConverter.exe under $wine32, dialog case $case" "$work/ui-$case.log" \
      bash "$harness" run "$uiState" "$case" "$win32Build/tests/windows/ui-driver.exe" \
        "$work/win32/SettingsConverter.exe"
  done
else
  fail "cannot set up Wine and a display: $(cat "$work/ui-setup.log")"
fi

# --- each tar.gz: one folder with exactly the tool, its manual page and README
folder=settings-convert-$version
expected="$folder/ $folder/README $folder/bin/ $folder/bin/settings-convert $folder/share/ $folder/share/man/ $folder/share/man/man1/ $folder/share/man/man1/settings-convert.1 "
declare -A machine=([x86_64]="Advanced Micro Devices X86-64" [arm64]=AArch64)
for processor in "${processors[@]}"; do
  archive=settings-convert-$version-linux-$processor.tar.gz
  entries=$(tar -tzf "$archive" | sort | tr '\n' ' ')
  [ "$entries" = "$expected" ] || fail "$archive holds '$entries', expected '$expected'"
  owners=$(tar -tvzf "$archive" | awk '{print $2}' | sort -u | tr '\n' ' ')
  [ "$owners" = "0/0 " ] || fail "$archive: owners '$owners', expected 0/0 only"
  mkdir "$work/linux-$processor"
  tar -xzf "$archive" -C "$work/linux-$processor" || fail "cannot unpack $archive"
  unpacked=$work/linux-$processor/$folder
  grep -q "@[A-Z_]*@" "$unpacked/README" && fail "$archive: README has a placeholder left"
  grep -q "on ${processor/_/-}:" "$unpacked/README" || fail "$archive: README does not name the processor"
  binary=$unpacked/bin/settings-convert
  if readelf -lW "$binary" | grep -q 'Requesting program interpreter\|INTERP'; then
    fail "$archive: bin/settings-convert needs a program interpreter: $(readelf -lW "$binary" | grep interpreter)"
  fi
  readelf -h "$binary" | grep -q "Machine: *${machine[$processor]}\$" ||
    fail "$archive: bin/settings-convert is not for $processor: $(readelf -h "$binary" | grep Machine)"
done
unpacked=$work/linux-x86_64/$folder
tool=$unpacked/bin/settings-convert
armTool=$work/linux-arm64/$folder/bin/settings-convert
cmp -s "$unpacked/share/man/man1/settings-convert.1" "$work/linux-arm64/$folder/share/man/man1/settings-convert.1" ||
  fail "the two tar.gz hold different manual pages"

manualWarnings=$(groff -man -ww -z "$unpacked/share/man/man1/settings-convert.1" 2>&1)
if [ -z "$manualWarnings" ]; then pass "groff -man -ww -z: the manual page is clean"
else fail "groff -man -ww -z: $manualWarnings"; fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
  grep -q "^\.SH \"*$section\"*\$" "$unpacked/share/man/man1/settings-convert.1" ||
    fail "the manual page has no section $section"
done

[ "$("$tool" --version)" = "settings-convert $version" ] || fail "--version: $("$tool" --version)"
case_of_run "the x86-64 tar.gz's bin/settings-convert" "$work/cli-linux.log" bash "$tests/cli/cli_test.sh" "$tool"
if command -v qemu-aarch64 >/dev/null; then
  started=$SECONDS
  case_of_run "the arm64 tar.gz's bin/settings-convert under qemu-aarch64" "$work/cli-arm64.log" \
    bash "$tests/cli/cli_test.sh" qemu-aarch64 "$armTool"
  echo "     (the command-line test took $((SECONDS - started)) s under qemu-aarch64)"
  # The same files through both tools: the same bytes out, the same messages and statuses.
  begin_case "the arm64 tool converts and refuses exactly as the x86-64 one"
  same=$work/same
  mkdir -p "$same/in" "$same/folder"
  make_source "$same/in/smallest.bin" 8026
  make_source "$same/in/one more.bin" 8027
  make_source "$same/in/large.bin" $((3 * 1024 * 1024 + 5))
  make_source "$same/in/short.bin" 8025
  make_source "$same/in/converted.bin" 9000 2C 05 00 00
  sources=(in/smallest.bin "in/one more.bin" in/large.bin in/short.bin in/converted.bin in/missing.bin folder)
  for run in x86_64 arm64; do
    runner=("$tool")
    [ $run = arm64 ] && runner=(qemu-aarch64 "$armTool")
    mkdir "$same/out-$run"
    (cd "$same" && "${runner[@]}" --output-dir "out-$run" "${sources[@]}" >"out-$run.txt" 2>"err-$run.txt"
     echo $? >"status-$run.txt"
     "${runner[@]}" --check "${sources[@]}" >"check-$run.txt" 2>&1)
  done
  [ "$(cat "$same/status-arm64.txt")" = 1 ] || fail "exit status $(cat "$same/status-arm64.txt"), not 1"
  for what in status err check; do
    cmp -s "$same/$what-x86_64.txt" "$same/$what-arm64.txt" ||
      fail "$what differs: x86-64 '$(cat "$same/$what-x86_64.txt")', arm64 '$(cat "$same/$what-arm64.txt")'"
  done
  paste -d '\n' "$same/out-x86_64.txt" "$same/out-arm64.txt" >"$same/pairs.txt"
  [ "$(wc -l <"$same/out-arm64.txt")" -eq 3 ] && [ "$(wc -l <"$same/out-x86_64.txt")" -eq 3 ] ||
    fail "not three files converted by each: $(cat "$same/out-x86_64.txt" "$same/out-arm64.txt")"
  while IFS= read -r x86File && IFS= read -r armFile; do
    cmp -s "$same/$x86File" "$same/$armFile" || fail "$armFile differs from $x86File"
  done <"$same/pairs.txt"
else
  fail "the arm64 tar.gz's bin/settings-convert under qemu-aarch64" "qemu-aarch64 is missing: scripts/setup.sh installs qemu-user"
fi

# Alone in an empty root directory: no library, no /etc, no /tmp, nothing from this machine.
if [ "$(id -u)" -ne 0 ] || ! command -v chroot >/dev/null; then
  skip "bin/settings-convert alone in an empty root directory" "it needs root and chroot"
else
  jail=$work/jail
  mkdir -p "$jail/out"
  cp "$tool" "$jail/settings-convert"
  make_source "$jail/old.bin" 9016
  expected_output "$jail/old.bin" >"$work/expected.bin"
  written=$(env -i "$(command -v chroot)" "$jail" /settings-convert --output-dir /out /old.bin 2>"$work/jail.err")
  status=$?
  if [ $status -eq 0 ] && [ -f "$jail$written" ] && cmp -s "$jail$written" "$work/expected.bin" &&
     [ "$(ls "$jail" | tr '\n' ' ')" = "old.bin out settings-convert " ]; then
    pass "alone in an empty root directory, bin/settings-convert converted a file into $written"
  else
    fail "in an empty root directory: exit $status, wrote '$written', $(cat "$work/jail.err"); root holds $(ls -R "$jail")"
  fi
fi

# --- the web page: the tested one, with this version, converting in every browser engine
if [ -f "$page" ]; then
  grep -q "<title>Quimel SettingsConverter $version</title>" "$page" ||
    fail "$page does not name version $version in its title"
  if [ -n "$testedPage" ]; then
    if cmp -s "$page" "$testedPage"; then pass "$page is the tested $testedPage"
    else fail "$page differs from the tested $testedPage"; fi
  fi
  # The browser tests' own cases, opening the packaged file, compared with the packaged tool.
  if SETTINGS_WEB_CASES='one file chosen|several files chosen|cannot be converted' \
      bash "$tests/web/run.sh" "$dist/$page" "$tool" >"$work/web.log" 2>&1 &&
      [ "$(sed -n 's/^# pass //p' "$work/web.log")" -gt 0 ]; then
    pass "$page converts in chromium, firefox-esr and WebKitGTK: $(grep -E '^# (pass|fail) ' "$work/web.log" | tr '\n' ' ')"
  else
    fail "$page in the browsers:"; cat "$work/web.log"
  fi
fi

finish
