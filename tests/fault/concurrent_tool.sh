#!/bin/bash
# Two settings-convert processes started together into the same directory, a hundred
# times in a row, on the real clock: both must succeed, under different names, each
# file complete. (same_millisecond forces the very same millisecond through the
# library; here the tool races as users would run it.) Then, where temporary files have
# names (a FUSE view), a run that removes what cut runs left while another run writes
# into the same folder: it removes the leftover and nothing else, and both succeed.
source "$(dirname "$0")/../lib/test_lib.sh"
use_tool "$@"
make_work_dir "$PWD"

src=$work/source.bin
make_source "$src" 100000
cp "$src" "$src.pristine"
expected_output "$src" >"$work/expected"
dest=$work/out
mkdir "$dest"

name="two tools at once, 100 rounds"
broken=""
adjacent=0
for ((round = 1; round <= 100; round++)); do
    "${tool[@]}" --output-dir "$dest" "$src" >"$work/.run/a" 2>&1 &
    first=$!
    "${tool[@]}" --output-dir "$dest" "$src" >"$work/.run/b" 2>&1 &
    second=$!
    wait $first && wait $second || { broken="round $round: a conversion failed: $(cat "$work/.run/a" "$work/.run/b")"; break; }
    mapfile -t files < <(listing "$dest")
    if ((${#files[@]} != 2)); then
        broken="round $round: expected two files, found: ${files[*]}"
        break
    fi
    for file in "${files[@]}"; do
        cmp -s "$dest/$file" "$work/expected" || broken="round $round: $file is not complete"
    done
    [[ -z $broken ]] || break
    # Names one millisecond apart: the two most likely met at the same millisecond.
    stamps=("${files[@]//[^0-9]/}")
    ((10#${stamps[1]} - 10#${stamps[0]} == 1)) && adjacent=$((adjacent + 1))
    rm -f "$dest"/*
done
if [[ -z $broken ]] && cmp -s "$src" "$src.pristine"; then
    pass "$name ($adjacent rounds with names one millisecond apart)"
else
    fail "$name" "${broken:-the source changed}"
fi

name="a run removes a cut run's leftover, not the file another run is writing"
temporaryName='^\.settings-convert-[0-9a-f]{16}\.tmp$'
leftover=.settings-convert-0123456789abcdef.tmp
if ! mount_bindfs "$work/real" "$work/view"; then
    skip "$name" "bindfs is not installed or FUSE is not permitted here"
else
    dest=$work/view/out
    mkdir "$dest"
    big=$work/big.bin
    make_sparse_source "$big" $((256 * 1024 * 1024))
    "${tool[@]}" --output-dir "$dest" "$big" >"$work/.run/a" 2>&1 &
    writer=$!
    writing=""
    for ((poll = 0; poll < 100000; poll++)); do
        writing=$(listing "$dest" | grep -E "$temporaryName" | head -1)
        [[ -n $writing ]] && break
    done
    for file in "$leftover" notes.tmp .settings-convert-keep.tmp; do
        echo cut >"$dest/$file"
    done
    run_tool --output-dir "$dest" "$src"
    secondStatus=$status
    kill -0 $writer 2>/dev/null && overlapped=1 || overlapped=""
    [[ -e $dest/$writing ]] && kept=1 || kept=""
    wait $writer
    writerStatus=$?
    mapfile -t converted < <(listing "$dest" | grep -E "$kConvertedName")
    if [[ -z $writing ]]; then
        fail "$name" "the writer's temporary file never showed"
    elif [[ -z $overlapped ]]; then
        fail "$name" "the writer finished before the second run did: nothing was tested"
    elif [[ -z $kept ]]; then
        fail "$name" "the second run removed the file being written, $writing"
    elif [[ $secondStatus != 0 || $writerStatus != 0 ]]; then
        fail "$name" "exit statuses $secondStatus and $writerStatus: $stderrText $(<"$work/.run/a")"
    elif [[ -e $dest/$leftover ]]; then
        fail "$name" "the leftover $leftover is still there"
    elif [[ $(listing "$dest" | grep -Ev "$kConvertedName" | tr '\n' ' ') != ".settings-convert-keep.tmp notes.tmp " ]]; then
        fail "$name" "the folder holds $(listing "$dest" | tr '\n' ' ')"
    elif ((${#converted[@]} != 2)); then
        fail "$name" "expected two converted files, found: ${converted[*]}"
    elif ! cmp -s <(expected_output "$big") "$dest/$(<"$work/.run/a" xargs basename)"; then
        fail "$name" "the writer's file is not whole"
    else
        pass "$name"
    fi
fi

finish
