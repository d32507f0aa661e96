#!/bin/bash
# SIGKILL, which nothing can catch or defer, at 50 moments spread over the conversion
# of a 256 MiB source (the same as a crash or a machine that stops): 45 spread evenly
# over the bytes it writes, from none to all (read from /proc/PID/io, so that the
# moments do not drift with the disk's speed), and 5 after the last byte, through the
# flush to the disk, the naming and the end. After each kill the output directory must
# hold either no converted file or the whole converted file under its final name, and
# nothing else but at most one temporary file, never named like a converted file.
# Once in a directory on the disk (on Linux: an unnamed temporary file) and once on a
# FUSE view without unnamed files (a named temporary file, published by link and unlink).
source "$(dirname "$0")/lib.sh"

size=$((256 * 1024 * 1024))
kills=50
src=$work/large.bin
make_source "$src" $size
expected_output "$src" >"$work/expected"
dest=$work/out
mkdir "$dest"

sync
whole=$((size + kInserted))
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

# NAME DIR: the kills, converting into DIR.
kill_at_moments() {
    local name=$1 dest=$2 broken="" moment pid status at delayNs file outcome summary
    local -A outcomes=()
    local converted others durationNs=0 run start took
    # How long a whole conversion takes there (the quickest of three) spaces the
    # moments after the last byte.
    for run in 1 2 3; do
        start=$(date +%s%N)
        run_tool --output-dir "$dest" "$src"
        took=$(($(date +%s%N) - start))
        ((run == 1 || took < durationNs)) && durationNs=$took
        expect_converted "$name: a whole conversion, untouched ($((took / 1000000)) ms)" "$src" "$dest"
        rm -f "$dest"/*
    done
    for ((moment = 0; moment < kills; moment++)); do
        "$tool" --output-dir "$dest" "$src" >/dev/null 2>&1 &
        pid=$!
        if ((moment < spread)); then
            wait_for_written $pid $((whole * moment / spread))
            at="$((whole * moment / spread)) bytes"
        else
            wait_for_written $pid $whole
            delayNs=$((durationNs * (moment - spread) / 5))
            sleep "$(printf '%d.%09d' $((delayNs / 1000000000)) $((delayNs % 1000000000)))"
            at="all bytes + $((delayNs / 1000000)) ms"
        fi
        kill -KILL $pid 2>/dev/null
        wait $pid
        status=$?
        converted=() others=()
        while IFS= read -r file; do
            [[ -z $file ]] && continue
            if [[ $file =~ ^Settings_2C050000_[0-9_.-]+\.BIN$ ]]; then
                converted+=("$file")
            else
                others+=("$file")
            fi
        done < <(listing "$dest")
        if ((${#converted[@]} > 1)); then
            broken="moment $moment: more than one converted file: ${converted[*]}"
        elif ((${#converted[@]} == 1)) && ! cmp -s "$dest/${converted[0]}" "$work/expected"; then
            broken="moment $moment ($at): ${converted[0]} holds $(stat -c %s "$dest/${converted[0]}") bytes, not the whole converted file"
        elif ((${#others[@]} > 1)); then
            broken="moment $moment: more than one temporary file: ${others[*]}"
        elif ((${#others[@]} == 1)) && [[ ! ${others[0]} =~ ^\.settings-convert-[0-9a-f]{16}\.tmp$ ]]; then
            broken="moment $moment: an unexpected file is left: ${others[0]}"
        elif [[ $status == 0 ]] && ((${#others[@]} > 0)); then
            broken="moment $moment: finished, but left its temporary file ${others[0]}"
        fi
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

kill_at_moments "SIGKILL at $kills moments" "$dest"
if mount_bindfs "$work/real" "$work/view"; then
    kill_at_moments "SIGKILL at $kills moments, without unnamed files" "$work/view"
else
    echo "skipped: SIGKILL without unnamed files (bindfs is missing or FUSE is not permitted)"
fi
cmp -s <(expected_output "$src") "$work/expected" && pass "the source is unchanged" ||
    fail "the source is unchanged" "it changed"

finish
