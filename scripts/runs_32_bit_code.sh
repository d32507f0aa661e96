#!/usr/bin/env bash
# Succeeds where the kernel runs 32-bit x86 programs (some 64-bit kernels are built
# without that). It needs nothing installed: it runs a 93-byte 32-bit program, an ELF
# header, one program header and the three instructions of exit(0).
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/runs-32-bit.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
program=$dir/exit0
printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$program"
printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' >>"$program"
printf '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' >>"$program"
printf '\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08' >>"$program"
printf '\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00' >>"$program"
printf '\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >>"$program"
chmod 700 "$program"
"$program" 2>/dev/null
