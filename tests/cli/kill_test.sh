#!/usr/bin/env bash
# The Windows program killed outright (SIGKILL to the process Wine runs it in, as a crash
# or Task Manager's End task would) at 20 moments spread over converting a 256 MiB
# source, from its start to past its end. After each kill the output folder must hold no
# converted file or the whole one, and nothing else but at most one temporary file,
# never named like a converted file. (tests/fault/kill.sh does the same natively.)
#   kill_test.sh EMULATOR PROGRAM
set -u
tool=("$@")
work=$(mktemp -d "$PWD/kill-work.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out

size=$((256 * 1024 * 1024))
{ printf '\x01\x02\x03\x04\x05\x06\x2c\x01\x00\x00\x0b\x0c\x0d\x0e\x0f\x10'
  head -c $((size - 16)) /dev/urandom; } >source.bin
{ head -c 7 source.bin; printf '\x05'; tail -c +9 source.bin | head -c 8018
  head -c 24760 /dev/zero; tail -c +8027 source.bin; } >expected.bin
sync

# The quickest of three whole conversions spaces the moments.
durationNs=0
for run in 1 2 3; do
    start=$(date +%s%N)
    "${tool[@]}" --output-dir out source.bin >/dev/null 2>&1 || { echo "FAIL: a whole conversion failed"; exit 1; }
    took=$(($(date +%s%N) - start))
    ((run == 1 || took < durationNs)) && durationNs=$took
    cmp -s out/Settings_2C050000_*.BIN expected.bin || { echo "FAIL: a whole conversion is wrong"; exit 1; }
    rm -f out/*
done

kills=20
declare -A outcomes=()
for ((moment = 0; moment < kills; moment++)); do
    delayNs=$((durationNs * 12 / 10 * moment / (kills - 1)))
    "${tool[@]}" --output-dir out source.bin >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%09d' $((delayNs / 1000000000)) $((delayNs % 1000000000)))"
    kill -KILL $pid 2>/dev/null
    wait $pid
    status=$?
    converted=() others=()
    while IFS= read -r file; do
        if [[ $file =~ ^Settings_2C050000_[0-9_.-]+\.BIN$ ]]; then
            converted+=("$file")
        elif [[ -n $file ]]; then
            others+=("$file")
        fi
    done < <(ls -A out)
    at="$((delayNs / 1000000)) ms"
    if ((${#converted[@]} > 1)); then
        echo "FAIL: killed at $at: more than one converted file: ${converted[*]}"
        exit 1
    elif ((${#converted[@]} == 1)) && ! cmp -s "out/${converted[0]}" expected.bin; then
        echo "FAIL: killed at $at: ${converted[0]} holds $(stat -c %s "out/${converted[0]}") bytes, not the whole converted file"
        exit 1
    elif ((${#others[@]} > 1)) ||
         { ((${#others[@]} == 1)) && [[ ! ${others[0]} =~ ^~settings-convert-[0-9a-f]{16}\.tmp$ ]]; }; then
        echo "FAIL: killed at $at: left behind: ${others[*]}"
        exit 1
    fi
    if [[ $status == 0 ]]; then
        outcome="finished before the kill"
    elif ((${#converted[@]} == 1)); then
        outcome="killed with the file published"
    else
        outcome="killed before publishing"
    fi
    ((${#others[@]} == 1)) && outcome+=", its temporary file left"
    outcomes[$outcome]=$((${outcomes[$outcome]-0} + 1))
    rm -f out/* out/.[!.]* out/~*
done
echo "ok: killed at $kills moments over $((durationNs / 1000000)) ms:" \
    "$(for outcome in "${!outcomes[@]}"; do echo -n "${outcomes[$outcome]}x $outcome; "; done)"
