#!/usr/bin/env bash
# Packages a fresh clone of this checkout (its last commit and any uncommitted changes to
# tracked files) in another directory, later, and compares its dist/ byte for byte with
# this checkout's: both must be identical.
#
#   reproducible.sh        (run scripts/package.sh in this checkout first)
source "$(dirname "$0")/../lib/test_lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -f "$root/dist/SHA256SUMS" ] || { fail "no $root/dist: run scripts/package.sh first"; finish; }
if [ -n "$(git -C "$root" status --porcelain --untracked-files=normal)" ]; then
  echo "note: this checkout has uncommitted changes; the clone gets those to tracked files," \
    "new files must be added to git first"
fi

# A longer, different path than the checkout's, so that a build path left in a program
# changes its bytes.
make_work_dir
clone=$work/a/different/place/for/the/clone
mkdir -p "$(dirname "$clone")"
git clone --quiet --no-hardlinks "$root" "$clone" || { fail "cannot clone $root"; finish; }
# Work in progress is compared too: the clone gets the checkout's uncommitted changes.
git -C "$root" diff --binary HEAD >"$work/uncommitted.diff"
if [ -s "$work/uncommitted.diff" ]; then
  git -C "$clone" apply "$work/uncommitted.diff" ||
    { fail "cannot apply the uncommitted changes to the clone"; finish; }
fi
echo "packaging a fresh clone in $clone"
(unset SOURCE_DATE_EPOCH; cd "$clone" && scripts/package.sh) >"$work/package.log" 2>&1 || {
  tail -n 30 "$work/package.log"
  fail "scripts/package.sh failed in the clone"
  finish
}

begin_case "the clone's dist/ is byte-identical to this checkout's"
for file in $( (cd "$root/dist" && ls; cd "$clone/dist" && ls) | sort -u); do
  cmp "$root/dist/$file" "$clone/dist/$file" || fail "$file differs"
done
(cd "$clone/dist" && cat SHA256SUMS)
finish
