#!/usr/bin/env bash
# Packages a fresh clone of this checkout's last commit in another directory, later, and
# compares its dist/ byte for byte with this checkout's: both must be identical.
#
#   reproducible.sh        (run scripts/package.sh in this checkout first)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -f "$root/dist/SHA256SUMS" ] || { echo "FAIL: no $root/dist: run scripts/package.sh first"; exit 1; }
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "note: this checkout has uncommitted changes; the clone holds only the last commit"
fi

# A longer, different path than the checkout's, so that a build path left in a program
# changes its bytes.
work=$(mktemp -d "${TMPDIR:-/tmp}/settings-reproducible.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
clone=$work/a/different/place/for/the/clone
mkdir -p "$(dirname "$clone")"
git clone --quiet --no-hardlinks "$root" "$clone" || { echo "FAIL: cannot clone $root"; exit 1; }
echo "packaging a fresh clone in $clone"
(unset SOURCE_DATE_EPOCH; cd "$clone" && scripts/package.sh) >"$work/package.log" 2>&1 || {
  tail -n 30 "$work/package.log"
  echo "FAIL: scripts/package.sh failed in the clone"
  exit 1
}

status=0
for file in $( (cd "$root/dist" && ls; cd "$clone/dist" && ls) | sort -u); do
  if ! cmp "$root/dist/$file" "$clone/dist/$file"; then
    status=1
  fi
done
if [ $status -ne 0 ]; then
  echo "FAIL: the packages are not reproducible (this checkout's dist/ against the clone's)"
  exit 1
fi
echo "reproducible: the clone's dist/ is byte-identical to this checkout's:"
(cd "$clone/dist" && cat SHA256SUMS)
