#!/bin/bash
# same-millisecond (two processes publishing under the very same millisecond, 100 times)
# on a bindfs (FUSE) view, which has no unnamed temporary files and no RENAME_NOREPLACE:
# there the name is taken by link, which must fail on a taken name as linkat does.
#   same_millisecond_bindfs.sh SAME_MILLISECOND
source "$(dirname "$0")/../lib/test_lib.sh"
program=$(realpath "$1")
make_work_dir "$PWD"
command -v bindfs >/dev/null || skip_all "bindfs is not installed"
mount_bindfs "$work/real" "$work/view" || skip_all "FUSE is not permitted here"
case_of_run "same-millisecond on a bindfs view" "$work/.run/log" "$program" "$work/view"
finish
