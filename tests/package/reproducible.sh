#!/usr/bin/env bash
# Packages a fresh clone of this checkout (its last commit and any uncommitted changes to
# tracked files) in another directory, later, and compares its dist/ byte for byte with
# this checkout's: both must be identical.
#
#   reproducible.sh        (run scripts/package.sh in this checkout first)
source "$(dirname "$0")/../lib/test_lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -f "$root/dist/SHA256SUMS" ] || { fail "no $root/dist: run scripts/package.sh first"; finish; }

# A longer, different path than the checkout's, so that a build path left in a program
# changes its bytes.
make_work_dir
clone=$work/a/different/place/for/the/clone
mkdir -p "$(dirname "$clone")"
clone_checkout "$root" "$clone" || { fail "no clone to package"; finish; }
echo "packaging a fresh clone in $clone"
# The caller's environment must not matter: a NODE_PATH of a user's own node modules, say.
(unset SOURCE_DATE_EPOCH; export NODE_PATH=$work/a-users-node-modules
 cd "$clone" && scripts/package.sh) >"$work/package.log" 2>&1 || {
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
