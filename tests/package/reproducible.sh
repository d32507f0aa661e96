#!/usr/bin/env bash
# Packages a fresh clone of this checkout (its last commit and any uncommitted changes to
# tracked files) in another directory, later, and compares its dist/ byte for byte with
# this checkout's: both must be identical.
#
#   reproducible.sh        (run scripts/package.sh in this checkout first)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -f "$root/dist/SHA256SUMS" ] || { echo "FAIL: no $root/dist: run scripts/package.sh first"; exit 1; }
if [ -n "$(git -C "$root" status --porcelain --untracked-files=normal)" ]; then
  echo "note: this checkout has uncommitted changes; the clone gets those to tracked files," \
    "new files must be added to git first"
fi

# A longer, different path than the checkout's, so that a build path left in a program
# changes its bytes.
work=$(mktemp -d "${TMPDIR:-/tmp}/settings-reproducible.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
clone=$work/a/different/place/for/the/clone
mkdir -p "$(dirname "$clone")"
git clone --quiet --no-hardlinks "$root" "$clone" || { echo "FAIL: cannot clone $root"; exit 1; }
# Work in progress is compared too: the clone gets the checkout's uncommitted changes.
git -C "$root" diff --binary HEAD >"$work/uncommitted.diff"
if [ -s "$work/uncommitted.diff" ]; then
  git -C "$clone" apply "$work/uncommitted.diff" ||
    { echo "FAIL: cannot apply the uncommitted changes to the clone"; exit 1; }
fi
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
