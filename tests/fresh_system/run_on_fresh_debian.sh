#!/usr/bin/env bash
# A newcomer's first commands on a brand-new minimal Debian 12: a debootstrap minbase tree,
# entered with chroot, receives a clone of this checkout and runs them in it.
#   - without a display, `scripts/run.sh` says so and installs nothing;
#   - `scripts/run.sh FILE` installs only what the command-line tool needs (no browser,
#     no Wine, no emulator, no emscripten, at most 150 packages and 200 MB of download),
#     builds it and converts FILE byte for byte;
#   - in a second fresh tree, `scripts/test.sh quick`, a contributor's everyday loop,
#     installs only what the native build and its quick tests need (at most 150 packages
#     and 250 MB of download, none of the above either), builds them and passes.
# The bare tree is kept between runs in $SETTINGS_FRESH_DEBIAN_CACHE (default
# /var/cache/settings-converter-tests; fresh_tree.sh), never anything the project installed. It comes
# from debootstrap's default mirror, or from $SETTINGS_DEBIAN_MIRROR when that is set.
# Needs root and Debian's archive; without either the test fails, saying why.
#
#   run_on_fresh_debian.sh
source "$(dirname "$0")/../lib/test_lib.sh"
source "$(dirname "$0")/fresh_tree.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
readonly kMaxPackages=150
readonly kMaxDownloadMb=200
readonly kMaxQuickDownloadMb=250
# What neither the command-line tool nor the quick tests may pull in; the tool not
# GoogleTest either.
readonly kForeignToBoth='chromium|firefox|webkit2gtk|libwebkit2gtk|wine|libwine|fonts-wine|qemu|user-mode-linux|emscripten|binaryen|nodejs|mingw|g\+\+-mingw|gcc-mingw|xvfb|clang|valgrind|bindfs'
readonly kForeign="^($kForeignToBoth|googletest)"
readonly kForeignToQuick="^($kForeignToBoth)"
make_work_dir /var/tmp

# DIR: a fresh tree in DIR, with a clone of this checkout in /root/project and an empty
# /root/files; the test ends, saying why, when it cannot be made.
make_tree() {
    make_fresh_tree "$1"
    clone_checkout "$root" "$1/root/project" || { fail "no clone to try"; finish; }
}
tree=$work/debian
make_tree "$tree"
treeMb=$(du -sxm "$tree" | cut -f1)
make_source "$tree/root/files/old settings.bin" 12000

installed_packages >"$work/packages.before"

begin_case "without a display, scripts/run.sh says so and installs nothing"
in_tree "/root/project/scripts/run.sh" >"$toolOut" 2>"$toolErr"
status=$?
[[ $status == 1 ]] || fail "exit status $status, not 1"
grep -q "there is no display (DISPLAY is not set)" "$toolErr" || fail "no word of the display: $(cat "$toolErr")"
installed_packages | cmp -s - "$work/packages.before" || fail "it installed packages"

begin_case "scripts/run.sh FILE installs only the tool's needs and converts the file"
started=$SECONDS
in_tree "/root/project/scripts/run.sh 'old settings.bin'" >"$toolOut" 2>"$toolErr"
status=$?
seconds=$((SECONDS - started))
[[ $status == 0 ]] || fail "exit status $status: $(tail -n 20 "$toolErr")"
outputs=("$tree"/root/files/Settings_2C050000_*.BIN)
if [[ ${#outputs[@]} != 1 || ! -f ${outputs[0]} ]]; then
    fail "not one converted file in the folder: $(ls "$tree/root/files")"
else
    [[ $(cat "$toolOut") == "$(basename "${outputs[0]}")" ]] || fail "it printed '$(cat "$toolOut")'"
    cmp -s <(expected_output "$tree/root/files/old settings.bin") "${outputs[0]}" ||
        fail "the converted file is not the expected conversion"
fi
# MAX_MB FOREIGN: what the last command installed into $tree since packages.before,
# against the bounds (kMaxPackages packages, MAX_MB of download, nothing matching FOREIGN)
# and from its apt-get output in $toolErr and $toolOut; reports $seconds with it.
expect_installed_within() {
    local maxMb=$1 foreign=$2 count downloadMb unwanted
    installed_packages | comm -13 "$work/packages.before" - >"$work/packages.added"
    count=$(wc -l <"$work/packages.added")
    downloadMb=$(cat "$toolOut" "$toolErr" | sed -n 's/^Need to get \([0-9.,]*\) \([kM]\)B.*/\1 \2/p' |
        awk '{ gsub(",", "", $1); total += ($2 == "k") ? $1 / 1024 : $1 } END { printf "%.0f", total }')
    echo "    installed $count packages, ${downloadMb:-0} MB downloaded, the tree grew by" \
        "$(($(du -sxm "$tree" | cut -f1) - treeMb)) MB, $seconds s in all"
    ((count <= kMaxPackages)) || fail "$count packages installed, more than $kMaxPackages"
    ((${downloadMb:-0} <= maxMb)) || fail "$downloadMb MB downloaded, more than $maxMb"
    unwanted=$(grep -E "$foreign" "$work/packages.added" | tr '\n' ' ')
    [[ -z $unwanted ]] || fail "it installed what it does not need: $unwanted"
    grep -q "^Installing:" "$toolOut" "$toolErr" || fail "nothing was installed: the tree was not fresh"
}
expect_installed_within $kMaxDownloadMb "$kForeign"

# The quick tests in a tree of their own, as fresh as the first one was.
umount "$tree/proc" "$tree/sys" "$tree/dev"
rm -rf --one-file-system "$tree"
make_tree "$tree"
treeMb=$(du -sxm "$tree" | cut -f1)
begin_case "scripts/test.sh quick installs only what it needs, builds and passes"
started=$SECONDS
in_tree "/root/project/scripts/test.sh quick" >"$toolOut" 2>"$toolErr"
status=$?
seconds=$((SECONDS - started))
[[ $status == 0 ]] || fail "exit status $status: $(tail -n 30 "$toolOut" "$toolErr")"
grep -q "100% tests passed" "$toolOut" || fail "no word that every test passed: $(tail -n 5 "$toolOut")"
# What ran, and what skipped itself and why, for the reader.
sed -n '/tests passed/p; /did not run/,/^$/p' "$toolOut" | sed 's/^/    /'
expect_installed_within $kMaxQuickDownloadMb "$kForeignToQuick"
finish
