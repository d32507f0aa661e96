#!/bin/bash
# The file streams through one fixed buffer. Under a real address-space limit
# (RLIMIT_AS, what ulimit -v sets) far smaller than the file, a 256 MiB source must
# check and convert just as without it: memory does not grow with the file. Sources are
# sparse, so they cost no disk.
source "$(dirname "$0")/../lib/test_lib.sh"
use_tool "$@"
make_work_dir "$PWD"

limit=$((16 * 1024 * 1024))
dest=$work/out
mkdir "$dest"

src=$work/large.bin
make_sparse_source "$src" $((256 * 1024 * 1024))
run_tool --address-space $limit --check "$src"
[[ $status == 0 && $stdoutText == "$src: valid settings-file" ]] &&
    pass "check of 256 MiB under a 16 MiB limit" ||
    fail "check of 256 MiB under a 16 MiB limit" "status $status: $stdoutText $stderrText"
run_tool --address-space $limit --output-dir "$dest" "$src"
expect_converted "convert of 256 MiB under a 16 MiB limit" "$src" "$dest"

finish
