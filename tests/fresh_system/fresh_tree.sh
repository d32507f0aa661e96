# The brand-new minimal Debian 12 that the fresh-system tests start from; a test sources
# this after test_lib.sh and, once it has made its work folder (in /var/tmp: a tree needs
# a real disk), calls
#   make_fresh_tree DIR   a debootstrap minbase tree in DIR, with /proc, /sys and /dev
#                         mounted (unmounted on exit), this machine's name servers and an
#                         empty /root/files; the test ends, saying why, when it cannot be
#                         made (without root, debootstrap or Debian's archive)
#   in_tree COMMAND       COMMAND run by bash in the tree $tree as a fresh root login
#                         would, from /root/files
#   installed_packages    the packages installed in $tree, one a line, sorted
# The bare tree is kept between runs in $SETTINGS_FRESH_DEBIAN_CACHE (default
# /var/cache/settings-converter-tests), never anything a test installed. It comes from
# debootstrap's default mirror, or from $SETTINGS_DEBIAN_MIRROR when that is set.

readonly kSuite=bookworm
readonly kMirror=${SETTINGS_DEBIAN_MIRROR:-}
cache=${SETTINGS_FRESH_DEBIAN_CACHE:-/var/cache/settings-converter-tests}
baseTar=$cache/debian-$kSuite-minbase-$(dpkg --print-architecture 2>/dev/null || uname -m).tar

make_fresh_tree() {
    local dir=$1 fs from
    [[ $(id -u) == 0 ]] || { fail "chroot and debootstrap need root"; finish; }
    command -v debootstrap >/dev/null || { fail "debootstrap is not installed (run scripts/setup.sh)"; finish; }
    # The bare tree, made once and kept as it came from the archive.
    if [[ ! -s $baseTar ]]; then
        from=${kMirror:-debootstrap\'s default mirror}
        echo "making a minimal Debian $kSuite tree from $from (kept in $baseTar)"
        mkdir -p "$cache" "$work/base"
        if ! debootstrap --variant=minbase "$kSuite" "$work/base" ${kMirror:+"$kMirror"} \
            >"$work/debootstrap.log" 2>&1; then
            fail "debootstrap of Debian $kSuite from $from failed: $(tail -n 3 "$work/debootstrap.log")"
            finish
        fi
        tar -C "$work/base" -cf "$baseTar.partial" . && mv "$baseTar.partial" "$baseTar"
        rm -rf --one-file-system "$work/base"
    fi
    mkdir "$dir"
    tar -C "$dir" -xf "$baseTar" || { fail "cannot unpack $baseTar"; finish; }
    cp /etc/resolv.conf "$dir/etc/resolv.conf"
    for fs in proc sys dev; do mkdir -p "$dir/$fs"; done
    mount -t proc proc "$dir/proc" && mount -t sysfs sysfs "$dir/sys" && mount --bind /dev "$dir/dev" ||
        { fail "cannot mount /proc, /sys and /dev in the tree"; finish; }
    mkdir "$dir/root/files"
}

in_tree() {
    chroot "$tree" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM=dumb /bin/bash -c "cd /root/files && $1"
}

installed_packages() {
    in_tree "dpkg-query -W -f='\${binary:Package}\n'" | sort
}
