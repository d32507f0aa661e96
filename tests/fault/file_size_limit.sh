#!/bin/bash
# The output stops for real at exact byte counts (RLIMIT_FSIZE, SIGXFSZ ignored): at the
# start, after the header, after the leading block, after the inserted block, and one
# byte short of the end; for a larger source also at and around the edges of the 128 KiB
# buffers it is written in. Each must fail with "File too large" and leave no file, whether
# SIGXFSZ was ignored or not; a limit of exactly the whole output must convert.
source "$(dirname "$0")/../lib/test_lib.sh"
use_tool "$@"
make_work_dir "$PWD"

dest=$work/out
mkdir "$dest"
buffer=$((128 * 1024))

# SIZE LIMIT...: a source of SIZE bytes, its output stopped at each LIMIT, and at
# exactly its whole size.
cut_off_at() {
    local size=$1 whole=$(($1 + kInserted)) option limit
    shift
    local src=$work/source-$size.bin
    make_source "$src" "$size"
    cp "$src" "$src.pristine"
    # --file-size-signalled is a user's own ulimit -f: SIGXFSZ at its default action,
    # which would end the tool in the middle of the file.
    for option in --file-size --file-size-signalled; do
        for limit in "$@" $((whole - 1)); do
            name="output stopped at $limit of $whole bytes ($option)"
            if [[ $option == --file-size-signalled ]] && under_memcheck; then
                skip "$name" "valgrind writes files of its own, and the signal would end it there"
                continue
            fi
            run_tool $option $limit --output-dir "$dest" "$src"
            expect_failure "$name" 1 \
                "$src: cannot write the converted settings-file: File too large" "$dest" \
                "$src" "$src.pristine"
        done
    done
    run_tool --file-size $whole --output-dir "$dest" "$src"
    expect_converted "output limited to exactly its $whole bytes" "$src" "$dest"
    rm -f "$dest"/*
}

cut_off_at 40000 0 16 8026 32786
cut_off_at $((3 * 1024 * 1024 + 100)) $((buffer - 1)) $buffer $((buffer + 1)) $((2 * buffer)) \
    $((17 * buffer))

finish
