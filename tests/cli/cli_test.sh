#!/usr/bin/env bash
# Runs settings-convert as a user would and checks its output, messages, files and exit codes.
#   cli_test.sh [EMULATOR] PROGRAM
# EMULATOR is Wine for a Windows program, or user-mode QEMU (qemu-aarch64) for a Linux
# program of another processor.
# SETTINGS_TEST_FULL_DIR and SETTINGS_TEST_SMALL_DIR, when set, are a full file system and
# one with less room than a converted file (tests/lib/mounted_dirs.sh).
source "$(dirname "$0")/../lib/test_lib.sh"
use_tool "$@"
make_work_dir
cd "$work"
# Wine stands between a Windows program and the system's devices and limits; QEMU hands
# the program's calls to the kernel as they are.
underWine=0
[[ $program == *.exe ]] && underWine=1

# A path the tool printed, as this shell finds the file.
unix_path() {
  printf '%s' "${1//\\//}"
}

# A path given to the tool as it prints it: on Windows with '\' for every '/'.
shown() {
  printf '%s' "${1//\//$sep}"
}

mkdir in out
make_source in/a.bin 8026
make_source "in/with space.bin" 50000
make_source in/short.bin 8025
cp in/a.bin in/wrong.bin && printf '\x05' | dd of=in/wrong.bin bs=1 seek=7 conv=notrunc 2>/dev/null
cp -r in pristine

# --- usage, help and version
begin_case "usage, help and version"
run_tool --version;          expect_status 0 "--version"
[ "$stdoutText" = "settings-convert ${SETTINGS_PROJECT_VERSION:?}" ] || fail "--version printed '$stdoutText'"
run_tool --help;             expect_status 0 "--help"
grep -q '^Usage: settings-convert' "$toolOut" || fail "--help shows no usage"
# An 80-column console wraps a line of 80 characters before its end of line.
wide=$(awk 'length($0) > 79' "$toolOut")
[ -z "$wide" ] || fail "--help has lines wider than 79 columns: $wide"
if [[ $sep == '\' ]]; then
  # cmd expands nothing and knows "/?": the help says what the program does instead.
  grep -qF '/? shows this help' "$toolOut" && grep -qF '*.bin' "$toolOut" ||
    fail "--help on Windows tells nothing of /? and wildcards: $stdoutText"
fi
# A usage error: what is wrong, after the program's name, and where to read more; not
# the whole help, which would hide that line.
usageErrors=(
  ""                 "no FILE given"
  "--bogus in/a.bin" "unknown option '--bogus'"
  "--output-dir"     "--output-dir needs a directory"
  "--check"          "no FILE given"
)
for ((i = 0; i < ${#usageErrors[@]}; i += 2)); do
  args=${usageErrors[i]}
  run_tool $args;            expect_status 2 "usage error '$args'"
  [ "$stderrText" = "settings-convert: ${usageErrors[i + 1]}
Try 'settings-convert --help' for more information." ] ||
    fail "usage error '$args' says on stderr: $stderrText"
  [ -s "$toolOut" ] && fail "usage error '$args' wrote to stdout"
done

# --- a stdout that takes nothing: the file is converted, but the run fails and says why
if ((!underWine)) && [[ -w /dev/full ]]; then
  begin_case "a full standard output"
  mkdir full-out
  "${tool[@]}" --output-dir full-out in/a.bin >/dev/full 2>full.err
  status=$?
  expect_status 1 "a full standard output"
  [ "$(cat full.err)" = "settings-convert: cannot write to standard output" ] ||
    fail "a full standard output is reported as: $(cat full.err)"
  rm -r full-out full.err
fi

# --- a batch with failures: every file is tried, in order; successes on stdout
begin_case "a batch with failures"
run_tool --output-dir out in/a.bin in/missing.bin "in/with space.bin" in/short.bin in/wrong.bin in
expect_status 1 "batch with failures"
[ "$(wc -l <"$toolOut")" -eq 2 ] || fail "batch: expected 2 lines on stdout, got: $stdoutText"
# Each in its place and with its own reason: a folder refused for another reason (a read
# that fails on it, say) would be a different fault.
[ "$stderrText" = "settings-convert: $(shown in/missing.bin): cannot read the settings-file: No such file or directory
settings-convert: $(shown in/short.bin): not a valid settings-file: it has 8025 bytes, fewer than the 8026 of a settings-file
settings-convert: $(shown in/wrong.bin): not a valid settings-file: it is already converted (signature 2C 05 00 00)
settings-convert: in: cannot read the settings-file: it is a directory" ] || fail "batch: the failures reported are: $stderrText"
mapfile -t written <"$toolOut"
expected_output in/a.bin >expected.a
expected_output "in/with space.bin" >expected.b
cmp -s "$(unix_path "${written[0]-}")" expected.a || fail "a.bin converted wrongly into '${written[0]-}'"
cmp -s "$(unix_path "${written[1]-}")" expected.b ||
  fail "'with space.bin' converted wrongly into '${written[1]-}'"
[ "$(ls -A out | wc -l)" -eq 2 ] || fail "out holds $(ls -A out | wc -l) files, expected 2"
for name in "${written[@]}"; do
  [[ $name == "out$sep"* && ${name#"out$sep"} =~ $kConvertedName ]] ||
    fail "unexpected output name '$name' (the folder and the name joined with '$sep')"
done
diff -r in pristine >/dev/null || fail "a source file changed"

# --- every field of the name at its full width. A batch names its files after one
# millisecond each, one after another while it is quicker than the clock: a thousand
# of them meet a millisecond below 100, the only ones where a field one digit too short
# shows (from 100 on, two and three digits read the same).
begin_case "names at full width, a millisecond below 100 among them"
mkdir names
batch=()
for ((i = 0; i < 1000; i++)); do batch+=(in/a.bin); done
run_tool --no-sync --output-dir names "${batch[@]}"
expect_status 0 "a batch of 1000"
below100=0
misnamed=""
while IFS= read -r name; do
  name=${name#"names$sep"}
  [[ $name =~ $kConvertedName ]] || misnamed+=" $name"
  [[ $name == *.0[0-9][0-9].BIN ]] && below100=$((below100 + 1))
done <"$toolOut"
if [ -n "$misnamed" ]; then
  fail "a batch of 1000 wrote names not at full width:$(printf ' %s' $misnamed | head -c 300)"
elif ((below100 == 0)); then
  fail "no name of the batch has a millisecond below 100: $(head -n 3 "$toolOut")..."
fi
[ "$(ls names | wc -l)" -eq 1000 ] || fail "a batch of 1000 left $(ls names | wc -l) files"
echo "     $below100 of 1000 names with a millisecond below 100"
rm -rf names

# --- a batch of more than one group (64 files each): every file reported in its place,
# a converted one only once its whole group is on the disk, the failures alone
begin_case "a batch of several groups"
mkdir many many-out
args=()
for i in $(seq 1 70); do
  case $i in
    3) args+=(many/missing.bin) ;;
    66) args+=(in/short.bin) ;;
    *) make_source many/$i.bin $((8026 + i)) && args+=(many/$i.bin) ;;
  esac
done
"${tool[@]}" --output-dir many-out "${args[@]}" >many.lines 2>&1
status=$?
expect_status 1 "a batch of several groups"
mapfile -t lines < <(tr -d '\r' <many.lines)
[ "${#lines[@]}" -eq 70 ] || fail "70 files gave ${#lines[@]} lines"
reported=()
for i in "${!lines[@]}"; do
  line=${lines[i]}
  case ${args[i]} in
    many/missing.bin | in/short.bin)
      [[ $line == "settings-convert: ${args[i]//\//$sep}: "*": "* ]] ||
        fail "line $((i + 1)) is '$line', not the failure of ${args[i]}" ;;
    *)
      name=${line//\\//}
      reported+=("${name##*/}")
      cmp -s "$(unix_path "$line")" <(expected_output "${args[i]}") ||
        fail "line $((i + 1)), '$line', is not the conversion of ${args[i]}" ;;
  esac
done
[ "$(listing many-out)" = "$(printf '%s\n' "${reported[@]}" | sort)" ] ||
  fail "many-out holds other files than the 68 reported"

# --- a group holds its files open: under a low open-file limit it is smaller, not failing
if ((!underWine)); then
  begin_case "a batch under an open-file limit of 16"
  mkdir limited-out
  (ulimit -n 16 && "${tool[@]}" --output-dir limited-out many/*.bin >limited.out 2>limited.err)
  status=$?
  [[ $status == 0 ]] || fail "exit status $status: $(head -n 2 limited.err)"
  [ "$(listing limited-out | wc -l)" -eq 68 ] || fail "68 files gave $(listing limited-out | wc -l) converted ones: $(head -n 2 limited.err)"
fi

# --- the working directory by default, named with the UTC time
begin_case "into the working directory, named with the UTC time"
before=$(date -u +%Y-%m-%d_%H.%M)
run_tool in/a.bin
after=$(date -u +%Y-%m-%d_%H.%M)
expect_status 0 "single conversion"
name=$stdoutText
case $name in
  Settings_2C050000_"$before".*|Settings_2C050000_"$after".*) ;;
  *) fail "'$name' is not named with the UTC time $before" ;;
esac
[ -f "$name" ] && cmp -s "$name" expected.a || fail "conversion into the working directory wrong"
[ -s "$toolErr" ] && fail "a successful conversion wrote to stderr: $stderrText"

# --- --no-sync converts the same bytes, and --help tells of it
begin_case "--no-sync"
mkdir nosync
run_tool --no-sync --output-dir nosync in/a.bin "in/with space.bin"
expect_status 0 "--no-sync"
mapfile -t written <"$toolOut"
cmp -s "$(unix_path "${written[0]-}")" expected.a && cmp -s "$(unix_path "${written[1]-}")" expected.b ||
  fail "--no-sync converted wrongly: $stdoutText"
[ "$(ls -A nosync | wc -l)" -eq 2 ] || fail "--no-sync left: $(ls -A nosync)"
run_tool --help
grep -q -- '--no-sync' "$toolOut" || fail "--help does not mention --no-sync"

# --- a missing output directory
begin_case "a missing output directory"
run_tool --output-dir nowhere in/a.bin
expect_status 1 "missing output directory"
grep -qF "settings-convert: $(shown in/a.bin): cannot write the converted settings-file: " "$toolErr" || fail "unwritable output not reported: $stderrText"

# --- the reason a failure gives, the same words on every system: Windows' own answers
# ("Permission denied" for a folder, "not found" for a file taken as a folder or a name
# too long) are not what happened
begin_case "the reasons of failures"
mkdir folder.bin
printf 'x' >plain
long=$(printf 'L%.0s' {1..300})
# EXPECTED ARGS...: the tool fails with exactly the message EXPECTED.
expect_reason() {
  local expected=$1
  shift
  run_tool "$@"
  expect_status 1 "$*"
  [ "$stderrText" = "settings-convert: $expected" ] || fail "${*:1:3}: '$stderrText', expected '$expected'"
}
expect_reason "folder.bin: cannot read the settings-file: it is a directory" folder.bin
expect_reason "$(shown plain/a.bin): cannot read the settings-file: Not a directory" plain/a.bin
expect_reason "$(shown in/a.bin): cannot write the converted settings-file: Not a directory" \
  --output-dir plain in/a.bin
expect_reason "$(shown in/a.bin): cannot write the converted settings-file: Not a directory" \
  --output-dir plain/sub in/a.bin
expect_reason "$(shown in/a.bin): cannot write the converted settings-file: No such file or directory" \
  --output-dir nowhere in/a.bin
expect_reason "$long.bin: cannot read the settings-file: File name too long" "$long.bin"
expect_reason "$(shown in/a.bin): cannot write the converted settings-file: File name too long" \
  --output-dir "$long" in/a.bin
[ -z "$(ls -A folder.bin)" ] || fail "left in folder.bin: $(ls -A folder.bin)"
rm -r folder.bin plain

# --- every printed path spelled as the system spells paths, whatever was typed: on
# Windows, "out/" would paste into cmd as a switch "/S..."
begin_case "printed paths in the system's spelling"
mkdir -p slash/sub
run_tool --output-dir slash/sub/ in/a.bin in/missing.bin
expect_status 1 "--output-dir slash/sub/"
[[ $stdoutText == "$(shown slash/sub/)Settings_2C050000_"*.BIN ]] && cmp -s "$(unix_path "$stdoutText")" expected.a ||
  fail "--output-dir slash/sub/ printed '$stdoutText'"
[ "$stderrText" = "settings-convert: $(shown in/missing.bin): cannot read the settings-file: No such file or directory" ] ||
  fail "a missing file given with '/' is reported as '$stderrText'"
run_tool --check --output-dir=slash in/a.bin
[ "$stdoutText" = "$(shown in/a.bin): valid settings-file" ] || fail "--check printed '$stdoutText'"

# --- --check converts nothing (run_tool fails a --check that writes into the working
# directory)
begin_case "--check"
run_tool --check in/a.bin "in/with space.bin"
expect_status 0 "--check of valid files"
[ "$stdoutText" = "$(shown in/a.bin): valid settings-file
$(shown "in/with space.bin"): valid settings-file" ] || fail "--check output: $stdoutText"
run_tool --check in/a.bin in/short.bin in/missing.bin
expect_status 1 "--check with invalid files"
grep -qF "settings-convert: $(shown in/short.bin): not a valid settings-file: " "$toolErr" || fail "--check short file: $stderrText"
grep -qF "settings-convert: $(shown in/missing.bin): cannot read the settings-file: " "$toolErr" || fail "--check missing file: $stderrText"

# --- a source beyond 4 GiB (sparse, so it costs no disk): its size must not be cut to
# 32 bits anywhere, which would make this one look 16 bytes long
if make_sparse_source in/huge.bin $(((1 << 32) + 16)) 2>/dev/null; then
  begin_case "--check of a source of 4 GiB + 16 bytes"
  run_tool --check in/huge.bin
  expect_status 0 "--check of a source of 4 GiB + 16 bytes"
  [ "$stdoutText" = "$(shown in/huge.bin): valid settings-file" ] || fail "--check of 4 GiB + 16 bytes: $(cat "$toolOut" "$toolErr")"
  rm -f in/huge.bin
else
  skip "--check of a source of 4 GiB + 16 bytes" "this file system cannot hold a sparse file beyond 4 GiB"
fi

# --- names in any script, in folders named so too, and an output folder named so: the
# Windows programs take them through their UTF-8 manifest, whatever the system's code page
begin_case "names in any script"
mkdir -p "in/Папка" "in/Φάκελος" "in/設定フォルダ" "out/Вывод-出力"
make_source "in/Папка/Настройки.bin" 9000
make_source "in/Φάκελος/Ρυθμίσεις.bin" 8026
make_source "in/設定フォルダ/設定.bin" 12000
run_tool --output-dir "out/Вывод-出力" "in/Папка/Настройки.bin" "in/Φάκελος/Ρυθμίσεις.bin" \
  "in/設定フォルダ/設定.bin" "in/Папка/Нет такого.bin"
expect_status 1 "names in any script with one missing"
[ "$stderrText" = "settings-convert: $(shown "in/Папка/Нет такого.bin"): cannot read the settings-file: No such file or directory" ] ||
  fail "the missing file is not named whole: $stderrText"
mapfile -t written <"$toolOut"
[ ${#written[@]} -eq 3 ] || fail "names in any script: expected 3 files written, got: $stdoutText"
index=0
for source in "in/Папка/Настройки.bin" "in/Φάκελος/Ρυθμίσεις.bin" "in/設定フォルダ/設定.bin"; do
  path=${written[$index]:-}
  [[ $path == "$(shown "out/Вывод-出力/")"Settings_2C050000_*.BIN ]] || fail "'$path' is not in out/Вывод-出力"
  path=$(unix_path "$path")
  expected_output "$source" >expected.named
  cmp -s "$path" expected.named || fail "'$source' converted wrongly into '$path'"
  index=$((index + 1))
done
[ "$(ls "out/Вывод-出力" | wc -l)" -eq 3 ] || fail "out/Вывод-出力 holds $(ls "out/Вывод-出力" | wc -l) files, expected 3"
run_tool --check "in/Φάκελος/Ρυθμίσεις.bin"
[ "$stdoutText" = "$(shown "in/Φάκελος/Ρυθμίσεις.bin"): valid settings-file" ] || fail "--check of a Greek name: $stdoutText"

# --- a full disk, and one with room for part of the file: the system's own words, and
# nothing left behind (a write cut short must not pass for another error)
make_source in/large.bin 200000
for variable in SETTINGS_TEST_FULL_DIR SETTINGS_TEST_SMALL_DIR; do
  dir=${!variable:-}
  if [ -z "$dir" ]; then
    skip "conversion into $variable" "it is not set (CTest's fixture fault_dirs sets it)"
    continue
  elif ! mountpoint -q "$dir"; then
    skip "conversion into $variable" "no file system is mounted at $dir (mounting needs root)"
    continue
  fi
  begin_case "conversion into $variable"
  before=$(ls -A "$dir")
  run_tool --output-dir "$dir" in/large.bin
  expect_status 1 "conversion into $variable"
  [ "$stderrText" = "settings-convert: $(shown in/large.bin): cannot write the converted settings-file: No space left on device" ] ||
    fail "$variable: the message is '$stderrText'"
  [ "$(ls -A "$dir")" = "$before" ] || fail "$variable: left behind: $(ls -A "$dir")"
done

# --- as Windows users type it into cmd: each command line goes into a batch file that
# cmd runs, so that no Unix shell expands or quotes anything on the way
if [[ $sep == '\' && ${#emulator[@]} -ge 1 ]]; then
  windows_path() {  # an absolute Unix path on Wine's drive Z:
    printf 'Z:%s' "${1//\//\\}"
  }
  winProgram=$(windows_path "$program")
  # Runs the batch lines given in the working directory; sets what run_tool sets.
  run_cmd() {
    local batch=$work/.run/x.bat
    { printf '@echo off\r\n'
      printf '%s\r\n' "$@"
      printf 'exit /b %%ERRORLEVEL%%\r\n'; } >"$batch"
    run_captured "${emulator[@]}" cmd /c "$(windows_path "$batch")"
  }

  begin_case "/? in cmd"
  run_cmd "\"$winProgram\" /?"
  expect_status 0 "/?"
  grep -q '^Usage: settings-convert' "$toolOut" || fail "/? shows no help: $(cat "$toolOut" "$toolErr")"

  # Several matches in name order, taken before anything is written: the converted files
  # (Settings_...BIN) land beside the sources and match *.bin too. Folders, hidden files
  # and other names are not taken.
  begin_case "wildcards in cmd"
  mkdir -p wild/folder.bin wild/nested
  make_source wild/b.bin 8026
  make_source wild/A.bin 9000
  make_source wild/c.BIN 10000
  make_source wild/hidden.bin 8026
  make_source wild/note.txt 8026
  make_source "wild/[1].bin" 8100
  cp in/a.bin wild/nested/d.bin
  cd wild
  run_cmd "attrib +h hidden.bin" "\"$winProgram\" *.bin"
  cd "$work"
  expect_status 0 "*.bin"
  mapfile -t written <"$toolOut"
  index=0
  for source in A.bin b.bin c.BIN "[1].bin"; do
    path=${written[$index]:-}
    expected_output "wild/$source" >expected.wild
    [[ $path == Settings_2C050000_*.BIN ]] && cmp -s "wild/$path" expected.wild ||
      fail "*.bin: '$source' is not converted into '$path' in its turn ($stdoutText)"
    index=$((index + 1))
  done
  [ ${#written[@]} -eq 4 ] && [ "$(ls wild | grep -c '^Settings_')" -eq 4 ] ||
    fail "*.bin converted ${#written[@]} files, expected 4: $(cat "$toolOut" "$toolErr"), left: $(ls wild)"

  # A folder part is kept in the names; no match is a failure of its own, in its place; a
  # name that exists as typed is taken as it is.
  before=$(listing .)
  run_cmd "\"$winProgram\" --check wild\\n*.bin wild\\z?.bin \"wild\\[1].bin\" wild\\nested\\*.bin x*.bin"
  expect_status 1 "patterns with and without matches"
  [ "$stdoutText" = 'wild\[1].bin: valid settings-file
wild\nested\d.bin: valid settings-file' ] || fail "matches: $stdoutText"
  [ "$stderrText" = 'settings-convert: wild\n*.bin: cannot read the settings-file: no file matches this name
settings-convert: wild\z?.bin: cannot read the settings-file: no file matches this name
settings-convert: x*.bin: cannot read the settings-file: no file matches this name' ] ||
    fail "patterns without matches: $stderrText"
  expect_unchanged_directory "$before" "--check in cmd"

  # The prefix for paths past 260 characters, whose '?' is no wildcard; every name is
  # printed with '\', as cmd's own commands take it.
  begin_case "\\\\?\\ paths and backslashes in cmd"
  mkdir prefixed
  run_cmd "\"$winProgram\" --output-dir \\\\?\\$(windows_path "$PWD/prefixed") \\\\?\\$(windows_path "$PWD/in/a.bin")"
  expect_status 0 "\\\\?\\ paths"
  path=$stdoutText
  [[ $path == "\\\\?\\$(windows_path "$PWD/prefixed")\\Settings_2C050000_"*.BIN ]] &&
    cmp -s "prefixed/${path##*\\}" expected.a || fail "\\\\?\\ paths: '$path' $stderrText"
  mkdir back
  run_cmd "\"$winProgram\" --output-dir back in\\a.bin"
  expect_status 0 "--output-dir back"
  path=$stdoutText
  [[ $path == 'back\Settings_2C050000_'*.BIN ]] || fail "--output-dir back printed '$path'"
  run_cmd "del $path"
  [ -z "$(ls -A back)" ] || fail "del $path: $(cat "$toolOut" "$toolErr")"
  run_cmd "\"$winProgram\" --output-dir back/ in/a.bin"
  path=$stdoutText
  [[ $path == 'back\Settings_2C050000_'*.BIN ]] || fail "--output-dir back/ printed '$path'"
  run_cmd "del $path"
  [ -z "$(ls -A back)" ] || fail "del $path: $(cat "$toolOut" "$toolErr")"

  # Long folders: past MAX_PATH the conversion works, source and output alike, and
  # nothing but the converted file is left. Near the limit of the file system below Wine
  # (a Unix path of PATH_MAX bytes, the closing zero included) the temporary file still
  # fits where the 7 characters longer final name no longer does: those runs fail after
  # the temporary file was made, and must remove it.
  begin_case "folders past MAX_PATH and near the file system's limit in cmd"
  long_dir() {  # LENGTH: a new folder whose absolute Unix path has LENGTH characters
    local path=$PWD/long$1
    while [ $((${#path} + 201)) -lt "$1" ]; do path+=/$(printf 'L%.0s' {1..200}); done
    path+=/$(printf 'M%.0s' $(seq $(($1 - ${#path} - 1))))
    (cd / && mkdir -p "${path#/}") && printf '%s' "$path"
  }
  for length in 230 300; do
    dir=$(long_dir $length)
    cp in/a.bin "$dir/a.bin"
    run_cmd "\"$winProgram\" --output-dir $(windows_path "$dir") $(windows_path "$dir")\\a.bin"
    expect_status 0 "a folder of $length characters"
    name=$(ls "$dir" | grep '^Settings_')
    [ "$stdoutText" = "$(windows_path "$dir")\\$name" ] && [ "$(ls -A "$dir" | wc -l)" -eq 2 ] &&
      cmp -s "$dir/$name" expected.a ||
      fail "a folder of $length characters: printed '$stdoutText' $stderrText, holds: $(ls -A "$dir")"
  done
  # Wine hands the kernel a path on Z: as $WINEPREFIX/dosdevices/z: and the Unix path
  # below it: the limit falls on the folder's own path that much sooner, wherever the
  # prefix is. Every length from a few below the last one the final name fits in to a
  # few past the last one the temporary name fits in, and the folder's own path at the
  # limit and past it.
  winePrefix=${WINEPREFIX:-$HOME/.wine}
  while [[ $winePrefix == */ ]]; do winePrefix=${winePrefix%/}; done
  overhead=$(printf '%s/dosdevices/z:' "$winePrefix" | wc -c)
  longest=$(($(getconf PATH_MAX /) - 1 - overhead))  # the longest path below Z:
  finalName=Settings_2C050000_YYYY-MM-DD_HH.MM.SS.mmm.BIN
  temporaryName='~settings-convert-0123456789abcdef.tmp'
  finalFits=$((longest - 1 - ${#finalName}))
  temporaryFits=$((longest - 1 - ${#temporaryName}))
  lengths="$(seq $((finalFits - 3)) $((temporaryFits + 3))) $(seq $((longest - 1)) $((longest + 2)))"
  sweep="folders of $((finalFits - 3)) to $((temporaryFits + 3)) and $((longest - 1)) to $((longest + 2)) characters"
  lines=()
  for length in $lengths; do
    lines+=("\"$winProgram\" --output-dir $(windows_path "$(long_dir "$length")") in\\a.bin 2>>sweep.txt")
  done
  # The tool's messages into a file of their own: Wine's server, which says on its
  # stderr what it cannot map, has no part in it.
  run_cmd "${lines[@]}"
  tr -d '\r' <sweep.txt >"$toolErr"
  stderrText=$(<"$toolErr")
  converted=0
  refused=0
  for length in $lengths; do
    # find, not ls: past PATH_MAX only a walk down the folders reaches them.
    left=$(find "long$length" -type f -printf '%f %s\n')
    if [ -z "$left" ]; then
      refused=$((refused + 1))
      ((length > finalFits)) ||
        fail "a folder of $length characters was refused, where the final name fits (up to $finalFits with the Wine prefix's $overhead)"
    elif [[ $left == "Settings_2C050000_"*".BIN $(wc -c <expected.a)" ]]; then
      converted=$((converted + 1))
      ((length <= finalFits)) ||
        fail "a folder of $length characters was converted into, past the $finalFits the final name fits in with the Wine prefix's $overhead"
    else
      fail "a folder of $length characters holds: $left"
    fi
  done
  echo "     $sweep (the Wine prefix adds $overhead): $converted converted, $refused refused"
  [ "$converted" -gt 0 ] && [ "$refused" -gt 0 ] && [ "$(wc -l <"$toolOut")" -eq "$converted" ] &&
    [ "$(grep -cx 'settings-convert: in\\a.bin: cannot write the converted settings-file: File name too long' "$toolErr")" -eq "$refused" ] ||
    fail "folders near the limit: $converted converted, $refused refused: $stderrText"
  rm -rf long*
fi

finish
