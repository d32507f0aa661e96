#!/bin/sh
# The guest's init (busybox sh) for power_cut.sh. The kernel command line says what to do:
#   pc_fs=ext4|xfs|btrfs|vfat  the file system on /dev/ubda
#   pc_step=prepare   put the sources from /data onto the disk, run the tool to its end,
#                     then report as for check
#   pc_step=convert   run the tool on the sources; the host cuts the power at some moment
#   pc_step=check     mount (replaying the journal or log, as after a power cut), copy
#                     what is in the output folder to /found for the host to judge, compare
#                     the sources with /data, run the tool once more into the folder and
#                     report what it left besides converted files, then empty the output
#                     folder for the next cut
#   pc_sync=0         run the tool with --no-sync
#   pc_stop_after=K   stop the tool right after its K-th file name (see relay)
# Lines for the host start with "power-cut: "; the tool's own lines are the paths it prints.
export PATH=/bin
for word in $(cat /proc/cmdline 2>/dev/null); do
    case $word in pc_*=*) export "$word" ;; esac
done

say() {
    echo "power-cut: $*"
}

halt() {
    # Without -n busybox would sync first; this way a run that ends before the host cuts
    # the power loses what the guest has not written yet, as a cut would.
    poweroff -f -n
    sleep 60
}

fail() {
    say "ERROR $*"
    halt
}

mount -t proc proc /proc
mount -t devtmpfs devtmpfs /dev 2>/dev/null
say READY

if [ "$pc_fs" = vfat ]; then
    for module in fat vfat nls_cp437 nls_iso8859-1; do
        insmod "/modules/$module.ko" || fail "cannot load the $module module"
    done
fi
mount -t "$pc_fs" /dev/ubda /mnt || fail "cannot mount the $pc_fs disk"

options=
[ "${pc_sync:-1}" = 0 ] && options=--no-sync

# Passes the tool's lines on to the console. With pc_stop_after=K it stops the tool right
# after it names its K-th file, before passing that name on: the host, which cuts the power
# when it reads the name, may be slow to read the console, and the tool would go on. The
# tool runs at the lowest priority, so that it gets little done before it is stopped.
relay() {
    count=0
    tool=
    while IFS= read -r line; do
        case $line in
        "power-cut: TOOL "*)
            tool=${line#power-cut: TOOL }
            continue
            ;;
        /mnt/out/*)
            count=$((count + 1))
            [ "$count" = "${pc_stop_after:-0}" ] && kill -STOP ${tool:-$(pidof settings-convert)}
            ;;
        esac
        echo "$line"
    done
}

convert() {
    say GO
    {
        sh -c 'echo "power-cut: TOOL $$"; renice -n 19 -p $$ >/dev/null; exec "$@" 2>&1' \
            sh /settings-convert $options --output-dir /mnt/out /mnt/src/*.bin
        say "DONE $?"
    } | relay
}

check() {
    cp -a /mnt/out/. /found/ || fail "cannot copy the output folder"
    for source in /mnt/src/*.bin; do
        if cmp -s "$source" "/data/${source##*/}"; then
            say "SOURCE same ${source##*/}"
        else
            say "SOURCE changed ${source##*/}"
        fi
    done
    # The next run removes what the cut left: after it, only converted files are there.
    set -- /mnt/src/*.bin
    /settings-convert --output-dir /mnt/out "$1" >/dev/null 2>&1
    status=$?
    left=0
    for path in /mnt/out/* /mnt/out/.[!.]*; do
        [ -e "$path" ] || continue
        case ${path##*/} in
        Settings_2C050000_*.BIN) ;;
        *) left=$((left + 1)) ;;
        esac
    done
    say "NEXT status $status, $left other files left"
    rm -rf /mnt/out && mkdir /mnt/out && sync || fail "cannot empty the output folder"
    umount /mnt
    say CHECKED
}

case $pc_step in
prepare)
    mkdir -p /mnt/src /mnt/out && cp /data/*.bin /mnt/src/ && sync || fail "cannot copy the sources"
    convert
    sync
    check
    ;;
convert)
    convert
    ;;
check)
    check
    ;;
*)
    fail "unknown step '$pc_step'"
    ;;
esac
halt
