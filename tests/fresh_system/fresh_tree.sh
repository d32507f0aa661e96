# The brand-new minimal Debian 12 that the fresh-system tests start from; a test sources
# this after test_lib.sh and calls, once it has made its work folder (in /var/tmp: the
# tree needs a real disk):
#   unpack_fresh_debian   sets tree: a debootstrap minbase tree unpacked into the work
#                         folder, with /proc, /sys and /dev mounted (unmounted on exit)
#                         and this machine's name servers; false, after failing a case
#                         that says why, when it cannot be had
#   in_tree COMMAND       COMMAND run by bash in the tree as a fresh root login would,
#                         from /root/files
#   installed_packages    the tree's installed packages, one a line, sorted
# The bare tree is kept between runs in $SETTINGS_FRESH_DEBIAN_CACHE (default
# /var/cache/settings-converter-tests), never anything a test installed, in the same file
# as run_on_fresh_debian.sh keeps it; it is made once from Debian's archive, through
# debootstrap's default mirror or SETTINGS_DEBIAN_MIRROR when that is set.
# Needs root; without it, or without debootstrap, unpack_fresh_debian fails.

readonly kSuite=bookworm
freshCache=${SETTINGS_FRESH_DEBIAN_CACHE:-/var/cache/settings-converter-tests}
freshBaseTar=$freshCache/debian-$kSuite-minbase-$(dpkg --print-architecture 2>/dev/null || uname -m).tar

unpack_fresh_debian() {
    [[ $(id -u) == 0 ]] || { fail "chroot and debootstrap need root"; return 1; }
    command -v debootstrap >/dev/null || { fail "debootstrap is not installed (run scripts/setup.sh)"; return 1; }
    if [[ ! -s $freshBaseTar ]]; then
        echo "making a minimal Debian $kSuite tree (kept in $freshBaseTar)"
        mkdir -p "$freshCache" "$work/base"
        if ! debootstrap --variant=minbase "$kSuite" "$work/base" ${SETTINGS_DEBIAN_MIRROR:+"$SETTINGS_DEBIAN_MIRROR"} \
                >"$work/debootstrap.log" 2>&1; then
            fail "debootstrap of Debian $kSuite failed: $(tail -n 3 "$work/debootstrap.log")"
            return 1
        fi
        tar -C "$work/base" -cf "$freshBaseTar.partial" . && mv "$freshBaseTar.partial" "$freshBaseTar"
        rm -rf --one-file-system "$work/base"
    fi
    tree=$work/debian
    mkdir "$tree"
    tar -C "$tree" -xf "$freshBaseTar" || { fail "cannot unpack $freshBaseTar"; return 1; }
    cp /etc/resolv.conf "$tree/etc/resolv.conf"
    for fs in proc sys dev; do mkdir -p "$tree/$fs"; done
    mount -t proc proc "$tree/proc" && mount -t sysfs sysfs "$tree/sys" && mount --bind /dev "$tree/dev" ||
        { fail "cannot mount /proc, /sys and /dev in the tree"; return 1; }
    mkdir -p "$tree/root/files"
}

in_tree() {
    chroot "$tree" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM=dumb /bin/bash -c "cd /root/files && $1"
}

installed_packages() {
    in_tree "dpkg-query -W -f='\${binary:Package}\n'" | sort
}
