#!/usr/bin/env bash
# A source larger than 4 GiB (sparse, with marked bytes where the layout changes and
# around the 4 GiB line) converted for real: the output must have N + 24760 bytes and
# the right bytes around offsets 8026, 32786, 4 GiB and the end. Catches sizes or
# offsets kept in 32 bits anywhere, as `long` is on Windows.
#   large_source_test.sh [EMULATOR] PROGRAM
# Files live in memory (/dev/shm); skipped (77) where it has no room for them.
source "$(dirname "$0")/../lib/test_lib.sh"
use_tool "$@"
base=/dev/shm
needKiB=$((5 * 1024 * 1024 + 1024))
if [[ ! -d $base ]] || (($(df -Pk "$base" | awk 'NR == 2 { print $4 }') < needKiB)); then
    skip_all "no memory-backed directory with 5 GiB free for the output"
fi
make_work_dir "$base"
cd "$work"
mkdir out
# The whole conversion is one run; CTest's own limit is 600 s.
timeoutSeconds=580

size=$((4 * 1024 * 1024 * 1024 + 12345))
fourGiB=$((4 * 1024 * 1024 * 1024))
# OFFSET COUNT: COUNT random bytes written into source.bin at OFFSET.
mark() {
    head -c "$2" /dev/urandom | dd of=source.bin bs=1 seek="$1" conv=notrunc status=none
}
make_sparse_source source.bin $size
mark 8016 24
mark $((fourGiB - 24760 - 8)) 16
mark $((fourGiB - 8)) 16
mark $((size - 20)) 20

# FILE OFFSET COUNT: COUNT bytes of FILE from OFFSET, as hex.
bytes_at() {
    dd if="$1" iflag=skip_bytes,count_bytes skip="$2" count="$3" status=none | od -An -v -tx1 | tr -d ' \n'
}
# NAME OUTPUT-OFFSET SOURCE-OFFSET COUNT
expect_same() {
    local got want
    got=$(bytes_at "$output" "$2" "$4")
    want=$(bytes_at source.bin "$3" "$4")
    [[ $got == "$want" && ${#got} == $(($4 * 2)) ]] || fail "$1: output $got, expected $want"
}

begin_case "a source of $size bytes converted"
start=$(date +%s%N)
run_tool --output-dir out source.bin
took=$((($(date +%s%N) - start) / 1000000))
output=out/${stdoutText##*[/\\]}
if [[ $status != 0 || ! -f $output ]]; then
    fail "exit status $status, stdout '$stdoutText', stderr '$stderrText'"
else
    echo "converted into $output in $took ms"
    outputSize=$(stat -c %s "$output")
    ((outputSize == size + 24760)) || fail "the output has $outputSize bytes, expected $((size + 24760))"
    [[ $(bytes_at "$output" 0 16) == 0011223344552c050000aabbccddeeff ]] ||
        fail "header: $(bytes_at "$output" 0 16)"
    expect_same "the end of the leading block" 8016 8016 10
    [[ $(bytes_at "$output" 8026 24760 | tr -d 0) == "" ]] || fail "the inserted block is not all zero"
    expect_same "the start of the trailing block" 32786 8026 14
    expect_same "the bytes that move across 4 GiB" $((fourGiB - 8)) $((fourGiB - 24760 - 8)) 16
    expect_same "the bytes across 4 GiB in the source" $((fourGiB + 24760 - 8)) $((fourGiB - 8)) 16
    expect_same "the last bytes" $((size + 24760 - 20)) $((size - 20)) 20
    [[ $(ls -A out | wc -l) == 1 ]] || fail "out holds more than the converted file: $(ls -A out)"
fi
finish
