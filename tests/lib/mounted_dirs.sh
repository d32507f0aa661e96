#!/usr/bin/env bash
# Mounts, or removes, the folders of the disk-full and read-only cases of the unit and
# command-line tests (CTest's fixture fault_dirs):
#   mounted_dirs.sh setup|cleanup DIR
# DIR/full: a tmpfs that is completely filled; files can be created but not written.
# DIR/small: an empty tmpfs of 64 KiB, where a larger file is cut short by a full disk.
# DIR/readonly: a read-only tmpfs holding one valid settings file, source.bin.
# Mounting needs root; elsewhere the folders are not made and those cases skip.
source "$(dirname "$0")/test_lib.sh"
action=${1-}
base=${2-}

remove_all() {
  unmount_below "$base"
  rm -rf --one-file-system "$base"
}

case $action in
  cleanup)
    remove_all
    ;;
  setup)
    remove_all
    mkdir -p "$base"
    make_source "$base/source.bin" 12016
    if ! mount_full_tmpfs "$base/full" || ! mount_tmpfs "$base/small" size=64k ||
       ! mount_read_only_tmpfs "$base/readonly" "$base/source.bin"; then
      echo "cannot mount tmpfs here (needs root): the disk-full and read-only cases will skip"
      remove_all
      exit 0
    fi
    rm "$base/source.bin"
    echo "mounted a full tmpfs at $base/full, a small one at $base/small and a read-only one at $base/readonly"
    ;;
  *)
    echo "usage: $0 setup|cleanup DIR" >&2
    exit 2
    ;;
esac
