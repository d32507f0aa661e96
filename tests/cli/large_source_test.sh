#!/usr/bin/env bash
# A source larger than 4 GiB (sparse, with marked bytes where the layout changes and
# around the 4 GiB line) converted for real: the output must have N + 24760 bytes and
# the right bytes around offsets 8026, 32786, 4 GiB and the end. Catches sizes or
# offsets kept in 32 bits anywhere, as `long` is on Windows.
#   large_source_test.sh [EMULATOR] PROGRAM
# Files live in memory (/dev/shm); skipped (77) where it has no room for them.
set -u
tool=("$@")
base=/dev/shm
needKiB=$((5 * 1024 * 1024 + 1024))
if [[ ! -d $base ]] || (($(df -Pk "$base" | awk 'NR == 2 { print $4 }') < needKiB)); then
    echo "SKIPPED: no memory-backed directory with 5 GiB free for the output"
    exit 77
fi
work=$(mktemp -d "$base/settings-large.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

size=$((4 * 1024 * 1024 * 1024 + 12345))
fourGiB=$((4 * 1024 * 1024 * 1024))
# OFFSET COUNT: COUNT random bytes written into source.bin at OFFSET.
mark() {
    head -c "$2" /dev/urandom | dd of=source.bin bs=1 seek="$1" conv=notrunc status=none
}
printf '\x01\x02\x03\x04\x05\x06\x2c\x01\x00\x00\x0b\x0c\x0d\x0e\x0f\x10' >source.bin
truncate -s $size source.bin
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

start=$(date +%s%N)
"${tool[@]}" --output-dir out source.bin >stdout.txt 2>stderr.txt
rc=$?
took=$((($(date +%s%N) - start) / 1000000))
name=$(tr -d '\r' <stdout.txt)
output=out/${name##*[/\\]}
if [[ $rc != 0 || ! -f $output ]]; then
    fail "conversion of $size bytes: exit status $rc, stdout '$name', stderr '$(cat stderr.txt)'"
else
    outputSize=$(stat -c %s "$output")
    ((outputSize == size + 24760)) || fail "the output has $outputSize bytes, expected $((size + 24760))"
    [[ $(bytes_at "$output" 0 16) == 0102030405062c0500000b0c0d0e0f10 ]] ||
        fail "header: $(bytes_at "$output" 0 16)"
    expect_same "the end of the leading block" 8016 8016 10
    [[ $(bytes_at "$output" 8026 24760 | tr -d 0) == "" ]] || fail "the inserted block is not all zero"
    expect_same "the start of the trailing block" 32786 8026 14
    expect_same "the bytes that move across 4 GiB" $((fourGiB - 8)) $((fourGiB - 24760 - 8)) 16
    expect_same "the bytes across 4 GiB in the source" $((fourGiB + 24760 - 8)) $((fourGiB - 8)) 16
    expect_same "the last bytes" $((size + 24760 - 20)) $((size - 20)) 20
    [[ $(ls -A out | wc -l) == 1 ]] || fail "out holds more than the converted file: $(ls -A out)"
fi
if ((failures == 0)); then
    echo "ok: $size bytes converted into $output ($((size + 24760)) bytes) in $took ms"
    exit 0
fi
exit 1
