#!/usr/bin/env bash
# The amd64 Debian package as a user installs it, on a brand-new minimal Debian 12 (a
# debootstrap minbase tree, entered with chroot; fresh_tree.sh) that has only man-db added:
#   - `apt-get install ./settings-convert_VERSION_amd64.deb` installs it and nothing else;
#   - `settings-convert FILE` converts FILE byte for byte, from any folder;
#   - `man settings-convert` shows its manual page;
#   - `apt-get remove settings-convert` leaves nothing of it: no file, no package state.
# Needs root and Debian's archive (for the tree, once, and for man-db).
#
#   install_deb_on_fresh_debian.sh [DIST]     (default: the checkout's dist/)
source "$(dirname "$0")/../lib/test_lib.sh"
source "$(dirname "$0")/fresh_tree.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "${1:-$root/dist}")
debs=("$dist"/settings-convert_*_amd64.deb)
[[ -f ${debs[0]} ]] || { fail "no settings-convert_*_amd64.deb in $dist: run scripts/package.sh first"; finish; }
deb=$(basename "${debs[0]}")

make_work_dir /var/tmp
tree=$work/debian
make_fresh_tree "$tree"
cp "$dist/$deb" "$tree/root/files/"
make_source "$tree/root/files/old settings.bin" 12000

# Everything in the tree but what apt and dpkg keep for themselves and the test's files.
tree_files() {
    in_tree "find / -xdev \\( -path /root/files -o -path /tmp -o -path /var/log -o -path /var/cache \\
        -o -path /var/lib/apt -o -path /var/lib/dpkg \\) -prune -o -print" | sort
}
# The tree's own paths that name the package, and the package's state in dpkg. Not
# man-db's cache of the pages root has read, which it keeps for any page, and empties of
# pages unread for a week (its daily job).
traces() {
    in_tree "find / -xdev \\( -path /root/files -o -path /var/cache/man \\) -prune -o -name '*settings-convert*' -print" | sort
    in_tree "dpkg-query -W -f='\${Status}\n' settings-convert 2>/dev/null" | grep -v 'not-installed'
}
apt_get() {
    in_tree "DEBIAN_FRONTEND=noninteractive apt-get $1" >"$toolOut" 2>"$toolErr"
}

# man-db is what a user has who reads manual pages; a minimal Debian lacks it.
if ! apt_get "update" || ! apt_get "install -y --no-install-recommends man-db"; then
    fail "cannot install man-db in the tree: $(tail -n 5 "$toolErr")"
    finish
fi
installed_packages >"$work/packages.before"
tree_files >"$work/files.before"

begin_case "apt-get install ./$deb installs it and nothing else"
apt_get "install -y ./$deb"
[[ $? == 0 ]] || fail "apt-get failed: $(tail -n 5 "$toolErr")"
added=$(installed_packages | comm -13 "$work/packages.before" - | tr '\n' ' ')
[[ $added == "settings-convert " ]] || fail "it installed '$added', not settings-convert alone"
[[ $(in_tree "command -v settings-convert") == /usr/bin/settings-convert ]] || fail "settings-convert is not on PATH"

begin_case "the installed settings-convert converts a file"
written=$(in_tree "settings-convert 'old settings.bin'" 2>"$toolErr")
status=$?
if [[ $status != 0 || ! $written =~ $kConvertedName ]]; then
    fail "exit status $status, it printed '$written' $(cat "$toolErr")"
else
    cmp -s "$tree/root/files/$written" <(expected_output "$tree/root/files/old settings.bin") ||
        fail "$written is not the expected conversion"
fi

begin_case "man settings-convert finds and shows its page"
page=$(in_tree "man -w settings-convert" 2>&1)
[[ $page == /usr/share/man/man1/settings-convert.1.gz ]] || fail "man -w settings-convert: $page"
in_tree "MANWIDTH=80 man settings-convert" >"$work/man.txt" 2>&1
grep -q 'settings-convert - convert Channel-Settings files to the new layout' "$work/man.txt" &&
    grep -q '^EXIT STATUS' "$work/man.txt" || fail "man settings-convert shows: $(head -n 5 "$work/man.txt")"

begin_case "apt-get remove settings-convert leaves nothing of it"
apt_get "remove -y settings-convert"
[[ $? == 0 ]] || fail "apt-get failed: $(tail -n 5 "$toolErr")"
left=$(traces | tr '\n' ' ')
[[ -z $left ]] || fail "left behind: $left"
installed_packages | cmp -s - "$work/packages.before" || fail "the installed packages are not those before"
tree_files | diff "$work/files.before" - >"$work/files.diff" || fail "the tree's files changed: $(head -n 10 "$work/files.diff")"
in_tree "man -w settings-convert" >/dev/null 2>&1 && fail "man still finds a page"
finish
