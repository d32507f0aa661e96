#!/bin/bash
# SIGKILL, which nothing can catch or defer (as a crash, Task Manager's End task or a
# machine that stops), at many moments spread over the conversion of a 256 MiB source.
# After each kill the output directory must hold either no converted file or the whole
# converted file under its final name, and nothing else but at most one temporary file,
# never named like a converted file; a run that finished must have removed it. One more
# run into that directory must then remove the temporary file: after it, the directory
# holds only whole converted files.
#   kill.sh [EMULATOR] PROGRAM
# Natively, 50 moments: 45 spread evenly over the bytes the tool writes, from none to all
# (read from /proc/PID/io, so that the moments do not drift with the disk's speed), and 5
# after the last byte, through the flush to the disk, the naming and the end. Once in a
# directory on the disk (on Linux: an unnamed temporary file) and once on a FUSE view
# without unnamed files (a named temporary file, published by link and unlink).
# Under Wine, the process Wine runs the Windows program in is killed at 20 moments spread
# over the time of a whole conversion and a fifth beyond: Wine's own traffic with its
# server is counted in /proc/PID/io too, so bytes are no measure there.
source "$(dirname "$0")/../lib/test_lib.sh"
use_tool "$@"
make_work_dir "$PWD"
cd "$work"

size=$((256 * 1024 * 1024))
whole=$((size + kInserted))
make_source source.bin $size
sourceSum=$(sha256sum <source.bin)
expected_output source.bin >expected.bin
make_source next.bin 9000
expected_output next.bin >next.expected
sync
if ((${#emulator[@]})); then
    kills=20
    temporaryName='^~settings-convert-[0-9a-f]{16}\.tmp$'
else
    kills=50
    temporaryName='^\.settings-convert-[0-9a-f]{16}\.tmp$'
fi
spread=$((kills - 5))

# PID BYTES: returns once the process has written BYTES (or has ended).
wait_for_written() {
    local pid=$1 bytes=$2 key value
    while :; do
        value=""
        while read -r key value; do
            [[ $key == wchar: ]] && break
        done <"/proc/$pid/io" 2>/dev/null || return
        ((${value:-0} >= bytes)) && return
    done
}

# NS: sleeps NS nanoseconds.
sleep_ns() {
    sleep "$(printf '%d.%09d' $(($1 / 1000000000)) $(($1 % 1000000000)))"
}

# MOMENT PID: waits until the MOMENT-th of the kills is due for the run PID; sets at,
# what the moment was.
wait_for_moment() {
    local moment=$1 pid=$2 delayNs
    if ((${#emulator[@]})); then
        delayNs=$((durationNs * 12 / 10 * moment / (kills - 1)))
        sleep_ns $delayNs
        at="$((delayNs / 1000000)) ms"
    elif ((moment < spread)); then
        wait_for_written "$pid" $((whole * moment / spread))
        at="$((whole * moment / spread)) bytes"
    else
        wait_for_written "$pid" $whole
        delayNs=$((durationNs * (moment - spread) / 5))
        sleep_ns $delayNs
        at="all bytes + $((delayNs / 1000000)) ms"
    fi
}

# NAME DIR: the kills, converting into DIR.
kill_at_moments() {
    local name=$1 dest=$2 broken="" moment pid status killedStatus file outcome summary
    local -A outcomes=()
    local converted others run start took
    # How long a whole conversion takes there (the quickest of three) spaces the
    # moments in time.
    durationNs=0
    for run in 1 2 3; do
        start=$(date +%s%N)
        run_tool --output-dir "$dest" source.bin
        took=$(($(date +%s%N) - start))
        ((run == 1 || took < durationNs)) && durationNs=$took
        expect_converted "$name: a whole conversion, untouched ($((took / 1000000)) ms)" source.bin "$dest"
        rm -f "$dest"/*
    done
    for ((moment = 0; moment < kills; moment++)); do
        "${tool[@]}" --output-dir "$dest" source.bin >/dev/null 2>&1 &
        pid=$!
        wait_for_moment $moment $pid
        kill -KILL $pid 2>/dev/null
        wait $pid
        status=$?
        converted=() others=()
        while IFS= read -r file; do
            [[ -z $file ]] && continue
            if [[ $file =~ $kConvertedName ]]; then
                converted+=("$file")
            else
                others+=("$file")
            fi
        done < <(listing "$dest")
        if ((${#converted[@]} > 1)); then
            broken="moment $moment ($at): more than one converted file: ${converted[*]}"
        elif ((${#converted[@]} == 1)) && ! cmp -s "$dest/${converted[0]}" expected.bin; then
            broken="moment $moment ($at): ${converted[0]} holds $(stat -c %s "$dest/${converted[0]}") bytes, not the whole converted file"
        elif ((${#others[@]} > 1)); then
            broken="moment $moment ($at): more than one temporary file: ${others[*]}"
        elif ((${#others[@]} == 1)) && [[ ! ${others[0]} =~ $temporaryName ]]; then
            broken="moment $moment ($at): an unexpected file is left: ${others[0]}"
        elif [[ $status == 0 ]] && ((${#others[@]} > 0)); then
            broken="moment $moment ($at): finished, but left its temporary file ${others[0]}"
        fi
        killedStatus=$status
        if [[ -z $broken ]]; then
            run_tool --output-dir "$dest" next.bin
            if [[ $status != 0 ]]; then
                broken="moment $moment ($at): the next run failed: $stderrText"
            elif [[ -n $(listing "$dest" | grep -Ev "$kConvertedName") ]]; then
                broken="moment $moment ($at): the next run left $(listing "$dest" | grep -Ev "$kConvertedName" | tr '\n' ' ')"
            elif ! cmp -s "$dest/$(listing "$dest" | grep -vFx "${converted[0]-}" | head -1)" next.expected; then
                broken="moment $moment ($at): the next run's file is not whole"
            fi
        fi
        status=$killedStatus
        [[ -n $broken ]] && break
        if [[ $status == 0 ]]; then
            outcome="finished before the kill"
        elif ((${#converted[@]} == 1)); then
            outcome="killed with the file published"
        else
            outcome="killed before publishing"
        fi
        ((${#others[@]} == 1)) && outcome+=", a temporary file left"
        outcomes[$outcome]=$((${outcomes[$outcome]-0} + 1))
        rm -f "$dest"/* "$dest"/.[!.]*
    done
    summary=$(for outcome in "${!outcomes[@]}"; do echo -n "${outcomes[$outcome]}x $outcome; "; done)
    [[ -z $broken ]] && pass "$name ($summary)" || fail "$name" "$broken"
}

mkdir out
kill_at_moments "SIGKILL at $kills moments" out
if ((${#emulator[@]} == 0)); then
    if mount_bindfs "$work/real" "$work/view"; then
        kill_at_moments "SIGKILL at $kills moments, without unnamed files" view
    else
        skip "SIGKILL at $kills moments, without unnamed files" \
            "bindfs is not installed or FUSE is not permitted here"
    fi
fi
# Its own bytes: byte 7, which the conversion overwrites, would not show in its conversion.
[[ $(sha256sum <source.bin) == "$sourceSum" ]] && pass "the source is unchanged" ||
    fail "the source is unchanged" "it changed"

finish
