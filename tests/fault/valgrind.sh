#!/bin/bash
# The tool under valgrind's memcheck on a conversion, a check and every failure path it
# has: each run must give its usual exit status and message, with no memory error and
# no leak of any kind. The fault tests whose runs all go through run_tool run whole under
# memcheck (SETTINGS_MEMCHECK=1); the cases here are the paths they do not take.
source "$(dirname "$0")/../lib/test_lib.sh"
use_tool "$@"
make_work_dir "$PWD"

command -v valgrind >/dev/null || skip_all "valgrind is not installed"
use_memcheck

dest=$work/out
mkdir "$dest"
src=$work/source.bin
make_source "$src" 40000
cannotRead="cannot read the settings-file"

make_source "$work/short.bin" 8025
run_tool --check "$work/short.bin"
expect_failure "check, not valid" 1 "$work/short.bin: not a valid settings-file: it has 8025 bytes, fewer than the 8026 of a settings-file" "$dest"

mkfifo "$work/fifo"
run_tool --output-dir "$dest" "$work" "$work/fifo"
expect_failure "directory and FIFO" 1 "$work: $cannotRead: it is a directory
$work/fifo: $cannotRead: it is not a regular file" "$dest"

run_tool --output-dir "$dest" "$work/short.bin" "$src" "$work/missing.bin"
[[ $status == 1 && $(listing "$dest" | wc -l) == 1 ]] && pass "three files, one converted" ||
    fail "three files, one converted" "status $status: $stderrText"

run_tool --no-such-option
[[ $status == 2 ]] && pass "usage error" || fail "usage error" "status $status"

here=$(dirname "$0")
for test in file_size_limit special_files source_changes unusual_paths file_systems; do
    case_of_run "$test.sh under memcheck" "$work/$test.log" \
        env SETTINGS_MEMCHECK=1 bash "$here/$test.sh" "$@"
done

finish
