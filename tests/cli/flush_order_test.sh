#!/usr/bin/env bash
# The order of the tool's flushes, names and reports, read from its system calls (strace):
# what no power cut in a test can show, because a later flush would cover a missing or
# misplaced earlier one on every file system the power-cut test has.
#   flush_order_test.sh PROGRAM
# Each call becomes a letter: F a file's flush (fsync, fdatasync), S a flush of the file
# system (syncfs, sync), D the output folder's fsync, L a name given (link, linkat,
# rename, renameat2 that succeeded), P a line printed on stdout.
#   single FILE:  F L F D P       (the file before its name, again under it, the folder)
#   a group of n: S before any name, n L, S, D, then n P (on FAT file systems a D after
#                 each S too, for the disk's cache); where the file system has no whole
#                 flush, each file F before its L, then n F, D, and n P
#   --no-sync:    no F, S or D at all
source "$(dirname "$0")/../lib/test_lib.sh"
use_tool "$@"
command -v strace >/dev/null || skip_all "no strace (package strace)"
strace -o /dev/null true 2>/dev/null || skip_all "strace cannot trace here (ptrace not permitted)"
make_work_dir
cd "$work"
mkdir in
for i in 1 2 3; do
  make_source in/$i.bin $((9000 + i))
done

# ARGS...: runs the tool under strace into a fresh folder $out (default out); sets letters.
trace_tool() {
  local out=${out:-out}
  rm -rf "$out" && mkdir "$out"
  strace -o trace -y -e trace=fsync,fdatasync,syncfs,sync,link,linkat,rename,renameat,renameat2,write \
    "${tool[@]}" --output-dir "$out" "$@" >stdout 2>stderr
  status=$?
  [[ $status == 0 ]] || fail "exit status $status: $(<stderr)"
  letters=$(awk -v folder="$(realpath "$out")" '
    /^(fsync|fdatasync)\(/ { print (index($0, "<" folder ">)") ? "D" : "F"); next }
    /^(syncfs|sync)\(/ { print "S"; next }
    /^(link|linkat|rename|renameat|renameat2)\(.* = 0$/ { print "L"; next }
    /^write\(1</ { print "P" }' trace | tr -d '\n')
}

# WHAT PATTERN: the letters match the extended regular expression PATTERN, whole.
expect_order() {
  [[ $letters =~ ^$2$ ]] || fail "$1: the calls went $letters, not $2 ($(grep -c . stdout) names printed)"
}

begin_case "a single FILE: flushed before its name, under it, then the folder, then printed"
trace_tool in/1.bin
expect_order "single FILE" "FLFDP"

begin_case "a group: one flush of all before any name, one after, the folder, then the names"
trace_tool in/1.bin in/2.bin in/3.bin
expect_order "group of 3" "SD?LLLSD?DPPP|(FL){3}FFFDPPP"

# A FUSE file system's syncfs stops in the kernel: each file is flushed by itself there.
# bindfs also has no unnamed files, so the named temporary file and its rename are traced.
if can_mount && mount_bindfs "$work/real" "$work/view"; then
  begin_case "a group where each file is flushed by itself (FUSE)"
  out=view/out trace_tool in/1.bin in/2.bin in/3.bin
  expect_order "group of 3 on bindfs" "(FL){3}FFFDPPP"
else
  skip "a group where each file is flushed by itself (FUSE)" "no bindfs mount here (root and bindfs needed)"
fi

begin_case "--no-sync flushes nothing"
trace_tool --no-sync in/1.bin
expect_order "single FILE, --no-sync" "LP"
trace_tool --no-sync in/1.bin in/2.bin in/3.bin
expect_order "three FILEs, --no-sync" "LPLPLP"

finish
