#!/usr/bin/env bash
# Runs settings-convert as a user would and checks its output, messages, files and exit codes.
#   cli_test.sh [EMULATOR] PROGRAM
# SETTINGS_TEST_FULL_DIR and SETTINGS_TEST_SMALL_DIR, when set, are a full file system and
# one with less room than a converted file (tests/lib/mounted_dirs.sh).
set -u
tool=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/settings-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

# The Windows program joins a folder and a name as Windows does.
sep=/
[[ ${tool[-1]} == *.exe ]] && sep='\'
# A path the tool printed, as this shell finds the file.
unix_path() {
  printf '%s' "${1//\\//}"
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the tool; leaves its exit status in $rc and its outputs, without the CRs a
# Windows console program writes, in out.txt and err.txt.
run() {
  "${tool[@]}" "$@" >out.raw 2>err.raw
  rc=$?
  tr -d '\r' <out.raw >out.txt
  tr -d '\r' <err.raw >err.txt
}

expect_rc() {
  [ "$rc" -eq "$1" ] || fail "$2: exit status $rc, expected $1 (stderr: $(cat err.txt))"
}

make_source() {  # make_source FILE SIZE
  { printf '\x01\x02\x03\x04\x05\x06\x2c\x01\x00\x00\x0b\x0c\x0d\x0e\x0f\x10'
    head -c $(($2 - 16)) /dev/urandom; } >"$1"
}

expected_of() {  # the converted bytes of a source, made with plain tools
  { head -c 7 "$1"; printf '\x05'; tail -c +9 "$1" | head -c 8018
    head -c 24760 /dev/zero; tail -c +8027 "$1"; }
}

mkdir in out
make_source in/a.bin 8026
make_source "in/with space.bin" 50000
make_source in/short.bin 8025
cp in/a.bin in/wrong.bin && printf '\x05' | dd of=in/wrong.bin bs=1 seek=7 conv=notrunc 2>/dev/null
cp -r in pristine

# --- usage, help and version
run --version;          expect_rc 0 "--version"
[ "$(cat out.txt)" = "settings-convert 1.00" ] || fail "--version printed '$(cat out.txt)'"
run --help;             expect_rc 0 "--help"
grep -q '^Usage: settings-convert' out.txt || fail "--help shows no usage"
for args in "" "--bogus in/a.bin" "--output-dir" "--check"; do
  run $args;            expect_rc 2 "usage error '$args'"
  grep -q '^Usage: settings-convert' err.txt || fail "usage error '$args' shows no usage on stderr"
  [ -s out.txt ] && fail "usage error '$args' wrote to stdout"
done

# --- a batch with failures: every file is tried, in order; successes on stdout
run --output-dir out in/a.bin in/missing.bin "in/with space.bin" in/short.bin in/wrong.bin in
expect_rc 1 "batch with failures"
[ "$(wc -l <out.txt)" -eq 2 ] || fail "batch: expected 2 lines on stdout, got: $(cat out.txt)"
grep -q '^in/missing.bin: cannot read the settings-file: ' err.txt || fail "missing file not reported: $(cat err.txt)"
grep -q '^in/short.bin: not a valid settings-file: ' err.txt || fail "short file not reported"
grep -q '^in/wrong.bin: not a valid settings-file: .*already converted' err.txt || fail "converted file not reported"
grep -q '^in: cannot read the settings-file: ' err.txt || fail "directory not reported"
[ "$(wc -l <err.txt)" -eq 4 ] || fail "batch: expected 4 lines on stderr, got: $(cat err.txt)"
mapfile -t written <out.txt
expected_of in/a.bin >expected.a
expected_of "in/with space.bin" >expected.b
cmp -s "$(unix_path "${written[0]}")" expected.a || fail "a.bin converted wrongly into '${written[0]}'"
cmp -s "$(unix_path "${written[1]}")" expected.b ||
  fail "'with space.bin' converted wrongly into '${written[1]}'"
[ "$(ls -A out | wc -l)" -eq 2 ] || fail "out holds $(ls -A out | wc -l) files, expected 2"
for name in "${written[@]}"; do
  [[ $name =~ ^out[$sep]Settings_2C050000_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}\.[0-9]{2}\.[0-9]{2}\.[0-9]{3}\.BIN$ ]] ||
    fail "unexpected output name '$name' (the folder and the name joined with '$sep')"
done
diff -r in pristine >/dev/null || fail "a source file changed"

# --- the working directory by default, named with the UTC time
before=$(date -u +%Y-%m-%d_%H.%M)
run in/a.bin
after=$(date -u +%Y-%m-%d_%H.%M)
expect_rc 0 "single conversion"
name=$(cat out.txt)
case $name in
  Settings_2C050000_"$before".*|Settings_2C050000_"$after".*) ;;
  *) fail "'$name' is not named with the UTC time $before" ;;
esac
[ -f "$name" ] && cmp -s "$name" expected.a || fail "conversion into the working directory wrong"
[ -s err.txt ] && fail "a successful conversion wrote to stderr: $(cat err.txt)"

# --- --no-sync converts the same bytes, and --help tells of it
mkdir nosync
run --no-sync --output-dir nosync in/a.bin "in/with space.bin"
expect_rc 0 "--no-sync"
mapfile -t written <out.txt
cmp -s "$(unix_path "${written[0]}")" expected.a && cmp -s "$(unix_path "${written[1]}")" expected.b ||
  fail "--no-sync converted wrongly: $(cat out.txt)"
[ "$(ls -A nosync | wc -l)" -eq 2 ] || fail "--no-sync left: $(ls -A nosync)"
run --help
grep -q -- '--no-sync' out.txt || fail "--help does not mention --no-sync"

# --- a missing output directory
run --output-dir nowhere in/a.bin
expect_rc 1 "missing output directory"
grep -q '^in/a.bin: cannot write the converted settings-file: ' err.txt || fail "unwritable output not reported: $(cat err.txt)"

# --- --check converts nothing
count=$(find . -name 'Settings_*' | wc -l)
run --check in/a.bin "in/with space.bin"
expect_rc 0 "--check of valid files"
[ "$(cat out.txt)" = "in/a.bin: valid settings-file
in/with space.bin: valid settings-file" ] || fail "--check output: $(cat out.txt)"
run --check in/a.bin in/short.bin in/missing.bin
expect_rc 1 "--check with invalid files"
grep -q '^in/short.bin: not a valid settings-file: ' err.txt || fail "--check short file: $(cat err.txt)"
grep -q '^in/missing.bin: cannot read the settings-file: ' err.txt || fail "--check missing file: $(cat err.txt)"
[ "$(find . -name 'Settings_*' | wc -l)" -eq "$count" ] || fail "--check wrote a file"

# --- a source beyond 4 GiB (sparse, so it costs no disk): its size must not be cut to
# 32 bits anywhere, which would make this one look 16 bytes long
if truncate -s $(((1 << 32) + 16)) in/huge.bin 2>/dev/null; then
  head -c 16 in/a.bin | dd of=in/huge.bin conv=notrunc 2>/dev/null
  run --check in/huge.bin
  expect_rc 0 "--check of a source of 4 GiB + 16 bytes"
  [ "$(cat out.txt)" = "in/huge.bin: valid settings-file" ] || fail "--check of 4 GiB + 16 bytes: $(cat out.txt err.txt)"
  rm -f in/huge.bin
else
  echo "note: this file system cannot hold a sparse file beyond 4 GiB; that case was skipped"
fi

# --- names in any script, in folders named so too, and an output folder named so: the
# Windows programs take them through their UTF-8 manifest, whatever the system's code page
mkdir -p "in/Папка" "in/Φάκελος" "in/設定フォルダ" "out/Вывод-出力"
make_source "in/Папка/Настройки.bin" 9000
make_source "in/Φάκελος/Ρυθμίσεις.bin" 8026
make_source "in/設定フォルダ/設定.bin" 12000
run --output-dir "out/Вывод-出力" "in/Папка/Настройки.bin" "in/Φάκελος/Ρυθμίσεις.bin" \
  "in/設定フォルダ/設定.bin" "in/Папка/Нет такого.bin"
expect_rc 1 "names in any script with one missing"
[ "$(cat err.txt)" = "in/Папка/Нет такого.bin: cannot read the settings-file: No such file or directory" ] ||
  fail "the missing file is not named whole: $(cat err.txt)"
mapfile -t written <out.txt
[ ${#written[@]} -eq 3 ] || fail "names in any script: expected 3 files written, got: $(cat out.txt)"
index=0
for source in "in/Папка/Настройки.bin" "in/Φάκελος/Ρυθμίσεις.bin" "in/設定フォルダ/設定.bin"; do
  path=${written[$index]:-}
  [[ $path == "out/Вывод-出力$sep"Settings_2C050000_*.BIN ]] || fail "'$path' is not in out/Вывод-出力"
  path=$(unix_path "$path")
  expected_of "$source" >expected.named
  cmp -s "$path" expected.named || fail "'$source' converted wrongly into '$path'"
  index=$((index + 1))
done
[ "$(ls "out/Вывод-出力" | wc -l)" -eq 3 ] || fail "out/Вывод-出力 holds $(ls "out/Вывод-出力" | wc -l) files, expected 3"
run --check "in/Φάκελος/Ρυθμίσεις.bin"
[ "$(cat out.txt)" = "in/Φάκελος/Ρυθμίσεις.bin: valid settings-file" ] || fail "--check of a Greek name: $(cat out.txt)"

# --- a full disk, and one with room for part of the file: the system's own words, and
# nothing left behind (a write cut short must not pass for another error)
make_source in/large.bin 200000
for variable in SETTINGS_TEST_FULL_DIR SETTINGS_TEST_SMALL_DIR; do
  dir=${!variable:-}
  if [ -z "$dir" ] || ! mountpoint -q "$dir"; then
    echo "note: $variable is no mounted file system here (mounting needs root); that case was skipped"
    continue
  fi
  before=$(ls -A "$dir")
  run --output-dir "$dir" in/large.bin
  expect_rc 1 "conversion into $variable"
  [ "$(cat err.txt)" = "in/large.bin: cannot write the converted settings-file: No space left on device" ] ||
    fail "$variable: the message is '$(cat err.txt)'"
  [ "$(ls -A "$dir")" = "$before" ] || fail "$variable: left behind: $(ls -A "$dir")"
done

# --- as Windows users type it into cmd: each command line goes into a batch file that
# cmd runs, so that no Unix shell expands or quotes anything on the way
if [[ $sep == '\' && ${#tool[@]} -ge 2 ]]; then
  windows_path() {  # an absolute Unix path on Wine's drive Z:
    printf 'Z:%s' "${1//\//\\}"
  }
  program=$(windows_path "$(realpath "${tool[-1]}")")
  # Runs the batch lines given in the working directory; $rc, out.txt and err.txt as run.
  run_cmd() {
    printf '@echo off\r\n' >x.bat
    printf '%s\r\n' "$@" >>x.bat
    printf 'exit /b %%ERRORLEVEL%%\r\n' >>x.bat
    "${tool[@]:0:${#tool[@]}-1}" cmd /c x.bat >out.raw 2>err.raw
    rc=$?
    tr -d '\r' <out.raw >out.txt
    tr -d '\r' <err.raw >err.txt
  }

  run_cmd "\"$program\" /?"
  expect_rc 0 "/?"
  grep -q '^Usage: settings-convert' out.txt || fail "/? shows no help: $(cat out.txt err.txt)"

  # Several matches in name order, taken before anything is written: the converted files
  # (Settings_...BIN) land beside the sources and match *.bin too. Folders, hidden files
  # and other names are not taken.
  mkdir -p wild/folder.bin wild/nested
  make_source wild/b.bin 8026
  make_source wild/A.bin 9000
  make_source wild/c.BIN 10000
  make_source wild/hidden.bin 8026
  make_source wild/note.txt 8026
  make_source "wild/[1].bin" 8100
  cp in/a.bin wild/nested/d.bin
  (cd wild && run_cmd "attrib +h hidden.bin" "\"$program\" *.bin" && mv out.txt err.txt ../ &&
    rm -f x.bat out.raw err.raw && exit "$rc")
  rc=$?
  expect_rc 0 "*.bin"
  mapfile -t written <out.txt
  index=0
  for source in A.bin b.bin c.BIN "[1].bin"; do
    path=${written[$index]:-}
    expected_of "wild/$source" >expected.wild
    [[ $path == Settings_2C050000_*.BIN ]] && cmp -s "wild/$path" expected.wild ||
      fail "*.bin: '$source' is not converted into '$path' in its turn ($(cat out.txt))"
    index=$((index + 1))
  done
  [ ${#written[@]} -eq 4 ] && [ "$(ls wild | grep -c '^Settings_')" -eq 4 ] ||
    fail "*.bin converted ${#written[@]} files, expected 4: $(cat out.txt err.txt), left: $(ls wild)"

  # A folder part is kept in the names; no match is a failure of its own, in its place; a
  # name that exists as typed is taken as it is.
  run_cmd "\"$program\" --check wild\\n*.bin wild\\z?.bin \"wild\\[1].bin\" wild\\nested\\*.bin x*.bin"
  expect_rc 1 "patterns with and without matches"
  [ "$(cat out.txt)" = 'wild\[1].bin: valid settings-file
wild\nested\d.bin: valid settings-file' ] || fail "matches: $(cat out.txt)"
  [ "$(cat err.txt)" = 'wild\n*.bin: cannot read the settings-file: no file matches this name
wild\z?.bin: cannot read the settings-file: no file matches this name
x*.bin: cannot read the settings-file: no file matches this name' ] ||
    fail "patterns without matches: $(cat err.txt)"

  # The prefix for paths past 260 characters, whose '?' is no wildcard; every name is
  # printed with '\', as cmd's own commands take it.
  mkdir prefixed
  run_cmd "\"$program\" --output-dir \\\\?\\$(windows_path "$PWD/prefixed") \\\\?\\$(windows_path "$PWD/in/a.bin")"
  expect_rc 0 "\\\\?\\ paths"
  path=$(cat out.txt)
  [[ $path == "\\\\?\\$(windows_path "$PWD/prefixed")\\Settings_2C050000_"*.BIN ]] &&
    cmp -s "prefixed/${path##*\\}" expected.a || fail "\\\\?\\ paths: '$path' $(cat err.txt)"
  mkdir back
  run_cmd "\"$program\" --output-dir back in\\a.bin"
  expect_rc 0 "--output-dir back"
  path=$(cat out.txt)
  [[ $path == 'back\Settings_2C050000_'*.BIN ]] || fail "--output-dir back printed '$path'"
  run_cmd "del $path"
  [ -z "$(ls -A back)" ] || fail "del $path: $(cat out.txt err.txt)"

  # Long folders: past MAX_PATH the conversion works, source and output alike, and
  # nothing but the converted file is left. Near the limit of the file system below Wine
  # (a Unix path of 4096 bytes) the temporary file still fits where the 7 characters
  # longer final name no longer does: each step is shorter than that, so some run fails
  # after the temporary file was made, and must remove it.
  long_dir() {  # LENGTH: a new folder whose absolute Unix path has LENGTH characters
    local path=$PWD/long$1
    while [ $((${#path} + 201)) -lt "$1" ]; do path+=/$(printf 'L%.0s' {1..200}); done
    path+=/$(printf 'M%.0s' $(seq $(($1 - ${#path} - 1))))
    (cd / && mkdir -p "${path#/}") && printf '%s' "$path"
  }
  for length in 230 300; do
    dir=$(long_dir $length)
    cp in/a.bin "$dir/a.bin"
    run_cmd "\"$program\" --output-dir $(windows_path "$dir") $(windows_path "$dir")\\a.bin"
    expect_rc 0 "a folder of $length characters"
    name=$(ls "$dir" | grep '^Settings_')
    [ "$(cat out.txt)" = "$(windows_path "$dir")\\$name" ] && [ "$(ls -A "$dir" | wc -l)" -eq 2 ] &&
      cmp -s "$dir/$name" expected.a ||
      fail "a folder of $length characters: printed '$(cat out.txt)' $(cat err.txt), holds: $(ls -A "$dir")"
  done
  lines=()
  lengths=$(seq 3990 5 4100)
  for length in $lengths; do
    lines+=("\"$program\" --output-dir $(windows_path "$(long_dir "$length")") in\\a.bin 2>>sweep.txt")
  done
  # The tool's messages into a file of their own: Wine's server, which says on its
  # stderr what it cannot map, has no part in it.
  run_cmd "${lines[@]}"
  tr -d '\r' <sweep.txt >err.txt
  converted=0
  refused=0
  for length in $lengths; do
    # find, not ls: past 4096 bytes only a walk down the folders reaches them.
    left=$(find "long$length" -type f -printf '%f %s\n')
    if [ -z "$left" ]; then
      refused=$((refused + 1))
    elif [[ $left == "Settings_2C050000_"*".BIN $(wc -c <expected.a)" ]]; then
      converted=$((converted + 1))
    else
      fail "a folder of $length characters holds: $left"
    fi
  done
  [ "$converted" -gt 0 ] && [ "$refused" -gt 0 ] && [ "$(wc -l <out.txt)" -eq "$converted" ] &&
    [ "$(grep -c '^in\\a.bin: cannot write the converted settings-file: ' err.txt)" -eq "$refused" ] ||
    fail "folders near the limit: $converted converted, $refused refused: $(cat err.txt)"
  rm -rf long*
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all command-line checks passed"
