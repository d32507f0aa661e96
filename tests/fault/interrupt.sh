#!/bin/bash
# A signal that ends the tool from outside (Ctrl-C, kill, a closed terminal) while it
# writes a file must not leave that file half-written under a converted file's name:
# the tool finishes the file it is writing, reports it, and then ends by the signal,
# before the next FILE. Ending at once with nothing left is no pass: the file being
# written must be there, whole, and on stdout. Each signal is sent once the tool has
# written its first bytes (the file being written has no name yet, so they are counted
# in /proc/PID/io).
source "$(dirname "$0")/../lib/test_lib.sh"
use_tool "$@"
make_work_dir "$PWD"

set -m  # background jobs keep SIGINT and SIGQUIT, as in an interactive shell
ulimit -c 0  # SIGQUIT would otherwise leave a core file
size=$((256 * 1024 * 1024))
whole=$((size + kInserted))
src=$work/large.bin
make_sparse_source "$src" $size
make_source "$work/next.bin" 9000

# Every way the tool writes: a single FILE (flushed by itself), a --no-sync batch and a
# synced batch (its files flushed together); the batches' second FILE must not be begun.
paths=("a single FILE" "a --no-sync batch" "a synced batch")
pathArguments=("$src" "--no-sync $src $work/next.bin" "$src $work/next.bin")
for p in "${!paths[@]}"; do
for signal in INT TERM HUP QUIT; do
    name="SIG$signal during the write, ${paths[p]}"
    dest=$work/out-$signal
    mkdir "$dest"
    # shellcheck disable=SC2086  # the arguments hold no spaces
    "${tool[@]}" --output-dir "$dest" ${pathArguments[p]} >"$work/.run/out" 2>"$work/.run/err" &
    pid=$!
    sizeAtSignal=""
    for ((poll = 0; poll < 200000; poll++)); do
        written=""
        while read -r key value; do
            [[ $key == wchar: ]] && written=$value && break
        done <"/proc/$pid/io" 2>/dev/null
        if [[ -n $written ]] && ((written > 0)); then
            sizeAtSignal=$written
            break
        fi
    done
    publishedAtSignal=$(listing "$dest" | grep -c '^Settings_')
    kill -s "$signal" $pid
    wait $pid
    status=$?
    files=$(listing "$dest")
    stdoutText=$(<"$work/.run/out")
    if [[ -z $sizeAtSignal ]] || ((sizeAtSignal >= whole || publishedAtSignal > 0)); then
        fail "$name" "the signal did not come during the write (output had ${sizeAtSignal:-no} bytes)"
    elif [[ $status != $((128 + $(kill -l "$signal"))) ]]; then
        fail "$name" "exit status $status, expected the signal's (stderr: $(<"$work/.run/err"))"
    elif [[ -z $files ]]; then
        fail "$name" "the file being written was not finished: nothing is left (stderr: $(<"$work/.run/err"))"
    elif [[ $(wc -l <<<"$files") != 1 ]]; then
        fail "$name" "more than the interrupted file was written: $(echo $files)"
    elif [[ $(stat -c %s "$dest/$files") != "$whole" ]]; then
        fail "$name" "left a cut-off file of $(stat -c %s "$dest/$files") of $whole bytes"
    elif ! cmp -s <(expected_output "$src") "$dest/$files"; then
        fail "$name" "the finished file differs from the target layout"
    elif [[ $stdoutText != "$dest/$files" ]]; then
        fail "$name" "the finished file was not reported: '$stdoutText'"
    else
        pass "$name (signalled at $sizeAtSignal bytes)"
    fi
    rm -rf "$dest"
done
done

# A batch is made durable a group of files at a time: an interrupt during a group waits
# until the whole group is on the disk and reported, and no file is left unreported.
name="SIGINT during a group"
dest=$work/out-group
mkdir "$dest"
batch=()
for i in $(seq 1 20); do
    make_source "$work/group-$i.bin" $((300000 + i))
    batch+=("$work/group-$i.bin")
done
"${tool[@]}" --output-dir "$dest" "${batch[@]}" >"$work/.run/out" 2>"$work/.run/err" &
pid=$!
for ((poll = 0; poll < 200000; poll++)); do
    written=""
    while read -r key value; do
        [[ $key == wchar: ]] && written=$value && break
    done <"/proc/$pid/io" 2>/dev/null
    [[ -n $written ]] && ((written > 0)) && break
done
publishedAtSignal=$(listing "$dest" | grep -c '^Settings_')
kill -s INT $pid
wait $pid
status=$?
mapfile -t reported <"$work/.run/out"
broken=0
for i in "${!reported[@]}"; do
    cmp -s "${reported[i]}" <(expected_output "${batch[i]}") || broken=$((broken + 1))
done
if ((publishedAtSignal > 0)); then
    fail "$name" "the signal came after the first group was named"
elif [[ $status != $((128 + $(kill -l INT))) ]]; then
    fail "$name" "exit status $status, expected SIGINT's (stderr: $(<"$work/.run/err"))"
elif ((${#reported[@]} == 0)); then
    fail "$name" "the group being written was not finished and reported"
elif ((broken)); then
    fail "$name" "$broken of the ${#reported[@]} reported files are not their conversions"
elif [[ $(listing "$dest") != "$(printf '%s\n' "${reported[@]##*/}" | sort)" ]]; then
    fail "$name" "the folder holds other files than the reported ones: $(listing "$dest" | wc -l)"
else
    pass "$name (${#reported[@]} files of 20 reported)"
fi

finish
