#!/bin/bash
# Output onto real file systems that refuse it: a tmpfs too small for the output, one
# already full, one without a free inode, and a read-only one. Each must fail with the
# system's reason and leave the file system as it was. A source on a read-only file
# system must still convert, and a tmpfs just large enough must take the output.
source "$(dirname "$0")/../lib/test_lib.sh"
use_tool "$@"
make_work_dir "$PWD"

can_mount || skip_all "mounting a tmpfs needs root and a system that permits it"

size=40000
src=$work/source.bin
make_source "$src" $size
cp "$src" "$src.pristine"
noSpace="$src: cannot write the converted settings-file: No space left on device"

# CASE DIR [KEPT]: a conversion into DIR fails for want of room, and DIR holds only KEPT
# after it, as before.
no_room() {
    keep=${3-}
    run_tool --output-dir "$2" "$src"
    expect_failure "$1" 1 "$noSpace" "$2" "$src" "$src.pristine"
    unset keep
}

mount_tmpfs "$work/small" size=32k
no_room "tmpfs fills up during the write" "$work/small"

mount_full_tmpfs "$work/full"
cp "$work/full/filler" "$work/filler.before"
no_room "tmpfs already full" "$work/full" filler
cmp -s "$work/full/filler" "$work/filler.before" && pass "a full tmpfs keeps its other file" ||
    fail "a full tmpfs keeps its other file" "the filler changed"

mount_tmpfs "$work/no-inode" size=1m,nr_inodes=1
no_room "tmpfs without a free inode" "$work/no-inode"

mount_read_only_tmpfs "$work/read-only"
run_tool --output-dir "$work/read-only" "$src"
expect_failure "read-only tmpfs" 1 \
    "$src: cannot write the converted settings-file: Read-only file system" "$work/read-only" \
    "$src" "$src.pristine"

mount_read_only_tmpfs "$work/read-only-source" "$src"
mkdir "$work/out"
run_tool --check "$work/read-only-source/source.bin"
[[ $status == 0 && $stdoutText == "$work/read-only-source/source.bin: valid settings-file" ]] &&
    pass "check of a source on a read-only tmpfs" ||
    fail "check of a source on a read-only tmpfs" "status $status: $stdoutText $stderrText"
run_tool --output-dir "$work/out" "$work/read-only-source/source.bin"
expect_converted "source on a read-only tmpfs" "$work/read-only-source/source.bin" "$work/out"

mount_tmpfs "$work/roomy" size=68k
run_tool --output-dir "$work/roomy" "$src"
expect_converted "tmpfs with just enough room" "$src" "$work/roomy"

# MS COUNT: the converted files' names of COUNT milliseconds from MS (since the epoch).
names_of_milliseconds() {
    local ms second=-1 prefix=""
    for ((ms = $1; ms < $1 + $2; ms++)); do
        if ((ms / 1000 != second)); then
            second=$((ms / 1000))
            prefix=$(date -u -d "@$second" +Settings_2C050000_%Y-%m-%d_%H.%M.%S)
        fi
        printf '%s.%03d.BIN\n' "$prefix" $((ms % 1000))
    done
}

# CASE DIR [VIEW]: the names of 800 milliseconds in a row are taken in DIR (empty files)
# before the tool converts into VIEW (a view of DIR; DIR itself unless given): its file
# must take the first free name after them, and every taken one must stay as it was. A
# run that named its file before them or after the first free name met no taken name and
# proves nothing: it is tried again, the names placed where a run that long reads the
# clock (memcheck makes a run take a second or more).
taken_names() {
    local name=$1 dir=$2 view=${3:-$2} taken=800 ahead=0 try first expected started took
    local takenNames
    for try in 1 2 3 4 5; do
        rm -f "$dir"/*
        first=$(($(date +%s%3N) + ahead))
        (cd "$dir" && names_of_milliseconds "$first" $taken | xargs touch)
        expected=$(names_of_milliseconds $((first + taken)) 1)
        started=$(date +%s%3N)
        run_tool --output-dir "$view" "$src"
        took=$(($(date +%s%3N) - started))
        [[ $status == 0 ]] || break
        if [[ $stdoutText < "$view/$(names_of_milliseconds "$first" 1)" ]]; then
            ahead=$((ahead / 2))
        elif [[ $stdoutText > "$view/$expected" ]]; then
            ahead=$((took > 600 ? took - 600 : 0))
        else
            break
        fi
    done
    takenNames=$(cd "$dir" && names_of_milliseconds "$first" $taken | LC_ALL=C sort)
    if [[ $status != 0 ]]; then
        fail "$name" "exit status $status (stderr: $stderrText)"
    elif [[ $stdoutText != "$view/$expected" ]]; then
        fail "$name" "named '$stdoutText', not the first free name $expected"
    elif [[ -n $(find "$dir" -type f -size +0 ! -name "$expected") ]]; then
        fail "$name" "a taken name was replaced: $(find "$dir" -type f -size +0 ! -name "$expected")"
    elif [[ $(listing "$dir" | LC_ALL=C sort) != "$(printf '%s\n%s' "$takenNames" "$expected" | LC_ALL=C sort)" ]]; then
        fail "$name" "$dir holds $(listing "$dir" | wc -l) files, expected the $taken taken and the new one"
    elif ! cmp -s <(expected_output "$src") "$dir/$expected"; then
        fail "$name" "the converted file differs from the target layout"
    else
        pass "$name"
    fi
}

mkdir "$work/taken"
taken_names "800 names taken in a row: the next free one, none replaced" "$work/taken"

# The same on FUSE views (bindfs) without unnamed temporary files: the named temporary
# file is written there, must be removed after a full disk or a failed write, and is
# published by a rename, or as where there is no renameat2 by link and unlink, that must
# not replace a taken name.
bindfsCases=("a bindfs view of a tmpfs that fills up during the write"
    "a bindfs view of a full tmpfs" "a bindfs view: a write that fails (File too large)"
    "a bindfs view: 800 names taken in a row, none replaced"
    "a bindfs view without renameat2: 800 names taken in a row, none replaced")
if ! command -v bindfs >/dev/null; then
    for name in "${bindfsCases[@]}"; do skip "$name" "bindfs is not installed"; done
elif ! mount_bindfs "$work/small" "$work/small-view"; then
    for name in "${bindfsCases[@]}"; do skip "$name" "FUSE is not permitted here"; done
else
    no_room "${bindfsCases[0]}" "$work/small-view"
    mount_bindfs "$work/full" "$work/full-view"
    no_room "${bindfsCases[1]}" "$work/full-view" filler

    mount_bindfs "$work/real" "$work/view"
    run_tool --file-size 20000 --output-dir "$work/view" "$src"
    expect_failure "${bindfsCases[2]}" 1 \
        "$src: cannot write the converted settings-file: File too large" "$work/view" \
        "$src" "$src.pristine"

    taken_names "${bindfsCases[3]}" "$work/real" "$work/view"
    if [[ -z ${SETTINGS_WITHOUT_RENAME2-} ]]; then
        skip "${bindfsCases[4]}" "SETTINGS_WITHOUT_RENAME2 is not set (CTest sets it)"
    elif [[ ! -f $SETTINGS_WITHOUT_RENAME2 ]]; then
        fail "${bindfsCases[4]}" "no library $SETTINGS_WITHOUT_RENAME2 to preload"
    else
        LD_PRELOAD=$SETTINGS_WITHOUT_RENAME2 taken_names "${bindfsCases[4]}" "$work/real" "$work/view"
    fi
fi

finish
