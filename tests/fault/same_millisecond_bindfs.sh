#!/bin/bash
# same-millisecond (two processes publishing under the very same millisecond, 100 times)
# on a bindfs (FUSE) view, which has no unnamed temporary files and no RENAME_NOREPLACE:
# there the name is taken by link, which must fail on a taken name as linkat does.
#   same_millisecond_bindfs.sh SAME_MILLISECOND
set -u
program=$(realpath "$1")
command -v bindfs >/dev/null || { echo "SKIPPED: bindfs is not installed"; exit 77; }
work=$(mktemp -d "$PWD/same-millisecond-bindfs.XXXXXX")
mkdir "$work/real" "$work/view"
trap 'umount "$work/view" 2>/dev/null; rm -rf "$work"' EXIT
bindfs "$work/real" "$work/view" 2>/dev/null || { echo "SKIPPED: FUSE is not permitted here"; exit 77; }
"$program" "$work/view"
