#!/usr/bin/env bash
# Cuts the power under settings-convert in a real kernel and checks what survives.
#   power_cut.sh SETTINGS_CONVERT XSTATE_SHIM
#
# The tool runs in User-mode Linux (linux.uml, an ordinary process) on a disk image of
# each file system, with a host folder as the guest's root. Killing the whole linux.uml
# process group is a power cut: what the guest kernel had in its page cache is gone, what
# its block layer had written is in the image. A second boot mounts the image, replaying
# the journal or log (a vfat image is first checked and repaired with fsck.vfat on the
# host, as a system does with a FAT volume that was not cleanly unmounted), and copies out
# what is there for this script to judge. Two kinds of cut, several times each per file
# system, on a batch of 72 sources (64 small ones, then eight of assorted sizes, one of
# 16 MB), which the tool makes durable a group at a time, so that a run has several groups:
#   - right after the tool prints the name of its k-th file (k chosen at random; the names
#     of a group are printed once the whole group is durable, and the guest stops the tool
#     there, so that the host's reading the console late changes nothing),
#   - at a random moment of the run (a random delay after the tool starts).
# After every cut each file the tool reported must be there byte for byte, every
# Settings_2C050000_*.BIN present must be whole, at most one group's temporary files (64)
# may be left, the sources must be unchanged, and one more run of the tool into the folder
# must leave nothing there but converted files.
#
# POWER_CUT_NO_SYNC=1 runs the tool with --no-sync, which makes no such promise: the
# script then shows that its checks see the loss, passing when some reported file was
# lost or broken. POWER_CUT_ROUNDS (default 3) is the number of cuts of each kind per
# file system, POWER_CUT_FILE_SYSTEMS (default "ext4 xfs btrfs vfat") the file systems,
# POWER_CUT_SIZES the sizes of the sources (default: the 64 small ones, then the eight);
# POWER_CUT_KEEP=1 keeps the work folder, with
# the guests' console (guest.log, with the host's times).
# XSTATE_SHIM is preloaded into linux.uml: see uml_xstate_shim.cpp.
# Each file system is three cases: the run without a cut and the two kinds of cut. A file
# system that cannot be made here (no mkfs) is skipped; the whole test is skipped (exit
# status 77) when User-mode Linux cannot run here.
source "$(dirname "$0")/../lib/test_lib.sh"
if (($# != 2)); then
    echo "usage: $0 SETTINGS_CONVERT XSTATE_SHIM" >&2
    exit 2
fi
use_tool "$1"
shim=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
read -r -a fileSystems <<<"${POWER_CUT_FILE_SYSTEMS:-ext4 xfs btrfs vfat}"
rounds=${POWER_CUT_ROUNDS:-3}
noSync=${POWER_CUT_NO_SYNC:-0}
keepWorkDir=${POWER_CUT_KEEP:-0}
# Seconds a boot may stay silent before it counts as hung.
bootTimeout=60

# --- the guest

uml=$(command -v linux.uml) || skip_all "no linux.uml (package user-mode-linux)"
command -v busybox >/dev/null || skip_all "no busybox (package busybox-static)"
version=$("$uml" --version 2>/dev/null)
modules=/usr/lib/uml/modules/$version/kernel/fs
for module in fat/fat fat/vfat nls/nls_cp437 nls/nls_iso8859-1; do
    [[ -f $modules/$module.ko ]] || skip_all "no $module.ko for User-mode Linux $version"
done

guest=
make_work_dir
atExit+=('[[ -z $guest ]] || power_off')
trap 'exit 1' INT TERM
root=$work/root
mkdir -p "$root"/{bin,proc,dev,mnt,data,found,modules} "$work/expected" "$work/uml"
cp "$(command -v busybox)" "$root/bin/busybox"
for applet in $("$root/bin/busybox" --list); do
    [[ $applet == busybox ]] || ln -s busybox "$root/bin/$applet"
done
cp "$here/init.sh" "$root/init"
cp "$modules"/{fat/fat,fat/vfat,nls/nls_cp437,nls/nls_iso8859-1}.ko "$root/modules/"
# The tool with the libraries it is linked against, at the same paths.
cp "$program" "$root/settings-convert"
for library in $(ldd "$program" | grep -o '/[^ ]*'); do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
done

# 64 small ones, a group that is reported early, then eight of assorted sizes, the smallest
# valid source first; the 16 MB one takes much of the run, so that many random cuts land
# inside a file of the second group, after the first was reported. Every size differs,
# which tells the check which source an unreported file came from.
defaultSizes="$(seq -s ' ' 8100 7 8541) 8026 200000 16777259 1048579 50000 3145851 8027 9000"
sizes=(${POWER_CUT_SIZES:-$defaultSizes})
declare -A sourceOfSize=()
for i in "${!sizes[@]}"; do
    make_source "$root/data/$(printf '%02d' $((i + 1))).bin" "${sizes[i]}"
    expected_output "$root/data/$(printf '%02d' $((i + 1))).bin" >"$work/expected/$((i + 1)).bin"
    sourceOfSize[$((sizes[i] + kInserted))]=$((i + 1))
done

power_off() {
    kill -9 -- "-$guest" 2>/dev/null
    wait "$guest" 2>/dev/null
    # A helper left behind keeps the image open and the next boot cannot mount it.
    while pgrep -g "$guest" >/dev/null; do
        sleep 0.05
    done
    guest=
}

cut_power() {
    echo "$EPOCHREALTIME host: power cut ($1)" >>"$work/guest.log"
    power_off
}

# STEP [CUT]: boots the guest for STEP (see init.sh) on $fs and reads its console until
# it ends. CUT is "after K" (cut the power right after the tool's K-th file name) or
# "delay MS" (cut MS milliseconds after the tool starts). Sets reported (the names the
# tool printed), sources (the guest's SOURCE lines), bootError, runMs (GO to DONE) and
# finished (whether the tool ended before the cut).
boot() {
    local step=$1 cut=${2-} line console status seconds started=0
    reported=()
    sources=()
    nextRun=
    bootError=
    runMs=0
    finished=0
    local stopAfter=0
    [[ $cut == after* ]] && stopAfter=${cut#after }
    rm -f "$work/console"
    mkfifo "$work/console"
    # Started with setsid, so that the kernel and all its helpers are one process group.
    LD_PRELOAD=$shim setsid "$uml" mem=256M root=/dev/root rootfstype=hostfs rootflags="$root" rw \
        init=/init ubd0="$work/$fs.img" con=null con0=fd:0,fd:1 uml_dir="$work/uml" quiet \
        pc_fs="$fs" pc_step="$step" pc_sync=$((noSync ? 0 : 1)) pc_stop_after=$stopAfter \
        </dev/null >"$work/console" 2>>"$work/uml.log" &
    guest=$!
    exec {console}<"$work/console"
    while true; do
        IFS= read -r -t "$bootTimeout" -u "$console" line
        status=$?
        if ((status > 128)); then
            bootError="no word from the guest for $bootTimeout s"
            break
        fi
        ((status == 0)) || break
        line=${line%$'\r'}
        echo "$EPOCHREALTIME $line" >>"$work/guest.log"
        case $line in
        /mnt/out/*)
            reported+=("${line#/mnt/out/}")
            [[ -n $guest && $cut == "after ${#reported[@]}" ]] && cut_power "$cut"
            ;;
        "power-cut: GO")
            started=${EPOCHREALTIME/[.,]/}
            if [[ $cut == delay* ]]; then
                printf -v seconds '%d.%03d' $((${cut#delay } / 1000)) $((${cut#delay } % 1000))
                sleep "$seconds"
                cut_power "$cut ms"
            fi
            ;;
        "power-cut: DONE"*)
            runMs=$(((${EPOCHREALTIME/[.,]/} - started) / 1000))
            finished=1
            ;;
        "power-cut: SOURCE "*) sources+=("${line#power-cut: SOURCE }") ;;
        "power-cut: NEXT "*) nextRun=${line#power-cut: NEXT } ;;
        "power-cut: ERROR "*) bootError=${line#power-cut: ERROR } ;;
        esac
    done
    exec {console}<&-
    [[ -n $guest ]] && power_off
}

# --- judging what a check boot found

# REASON: a fault in what the open case's cut $round (0: the run without a cut) left.
faults=0
fault() {
    faults=$((faults + 1))
    if ((round)); then
        fail "cut $round: $1"
    else
        fail "$1"
    fi
}

# Compares /found, what the check boot copied out, with the names the tool reported
# before the cut (the k-th name is the k-th source's), and checks that the next run there
# left only converted files. Adds to the figures.
judge() {
    local i name path whole lost=0 temporaries=0
    local -A isReported=()
    for i in "${!reported[@]}"; do
        name=${reported[i]}
        isReported[$name]=1
        path=$root/found/$name
        if [[ ! -e $path ]]; then
            lost=$((lost + 1))
            gone=$((gone + 1))
            ((noSync)) || fault "the reported $name is gone"
        elif ! cmp -s "$path" "$work/expected/$((i + 1)).bin"; then
            lost=$((lost + 1))
            ((noSync)) || fault "the reported $name has $(stat -c %s "$path") bytes, not the converted $((i + 1)).bin"
        fi
    done
    for path in "$root"/found/* "$root"/found/.[!.]*; do
        [[ -e $path ]] || continue
        name=${path##*/}
        case $name in
        Settings_2C050000_*.BIN)
            [[ -n ${isReported[$name]-} ]] && continue
            # Named before the cut but not yet reported: it must be whole all the same.
            i=${sourceOfSize[$(stat -c %s "$path")]-}
            if [[ -n $i ]] && cmp -s "$path" "$work/expected/$i.bin"; then
                unreportedWhole=$((unreportedWhole + 1))
            else
                broken=$((broken + 1))
                ((noSync)) || fault "the unreported $name ($(stat -c %s "$path") bytes) is no whole converted file"
            fi
            ;;
        .settings-convert-*.tmp) temporaries=$((temporaries + 1)) ;;
        *) fault "an unexpected file: $name" ;;
        esac
    done
    # Where the file system has no unnamed files (vfat), each file of the group being
    # written has a named temporary file until the group is named: at most 64.
    ((temporaries <= 64)) || fault "$temporaries temporary files left, more than a group's 64"
    ((${#sources[@]} == ${#sizes[@]})) || fault "the check saw ${#sources[@]} of ${#sizes[@]} sources"
    [[ $nextRun == "status 0, 0 other files left" ]] ||
        fault "the next run into the folder: ${nextRun:-no word of it}"
    for line in "${sources[@]+"${sources[@]}"}"; do
        [[ $line == same* ]] || fault "source ${line#changed } changed"
    done
    filesReported=$((filesReported + ${#reported[@]}))
    filesWhole=$((filesWhole + ${#reported[@]} - lost))
    temporariesLeft=$((temporariesLeft + temporaries))
    lostTotal=$((lostTotal + lost))
}

# Boots to check the disk after a cut and judges it.
check_after_cut() {
    local before=("${reported[@]+"${reported[@]}"}") status
    rm -rf "$root/found" && mkdir "$root/found"
    if [[ $fs == vfat ]]; then
        # A FAT volume has no journal: what a cut left half-done in its tables is repaired
        # before it is used, as a system does (fsck.vfat at boot, chkdsk), not left to the
        # kernel to trip over.
        fsck.vfat -a -w "$work/$fs.img" >"$work/fsck.log" 2>&1
        status=$?
        echo "$EPOCHREALTIME host: fsck.vfat: $(tr '\n' ' ' <"$work/fsck.log")" >>"$work/guest.log"
        if ((status == 1)); then
            # Every cut leaves the volume's dirty bit set; anything more was a repair.
            grep -v -e '^fsck.fat ' -e 'Dirty bit is set' -e 'not properly unmounted' \
                -e 'removing dirty bit' -e ': [0-9]* files, [0-9/]* clusters$' \
                "$work/fsck.log" | grep -q . && repairs=$((repairs + 1))
        elif ((status != 0)); then
            fault "fsck.vfat cannot repair the volume (status $status): $(tail -n 3 "$work/fsck.log")"
            return
        fi
    fi
    boot check
    reported=("${before[@]+"${before[@]}"}")
    if [[ -n $bootError ]]; then
        fault "the check boot failed: $bootError"
        return
    fi
    judge
}

report_figures() {
    local lost=$((filesReported - filesWhole))
    printf '%-5s %-26s %d cuts (%d before the tool ended), %d files reported, %d found whole' \
        "$fs" "$kindName:" "$cuts" "$cutsDuringRun" "$filesReported" "$filesWhole"
    ((lost)) && printf ' (%d gone, %d not whole)' "$gone" $((lost - gone))
    printf ', %d temporaries left' "$temporariesLeft"
    ((unreportedWhole)) && printf ', %d more whole but not yet reported' "$unreportedWhole"
    ((broken)) && printf ', %d unreported files not whole' "$broken"
    ((repairs)) && printf ', fsck.vfat repaired more than the dirty bit %d times' "$repairs"
    echo
}

begin=$SECONDS
lostTotal=0
brokenTotal=0
for fs in "${fileSystems[@]}"; do
    rm -f "$work/$fs.img"
    truncate -s 320M "$work/$fs.img"
    case $fs in
    vfat) mkfs.vfat "$work/$fs.img" >/dev/null ;;
    *) "mkfs.$fs" -q "$work/$fs.img" >/dev/null ;;
    esac || { skip "$fs" "cannot make a $fs file system (mkfs.$fs)"; continue; }

    # The sources onto the disk and one run to its end: all files whole, in the same boot.
    kindName="no cut" round=0 cuts=0 filesReported=0 filesWhole=0 temporariesLeft=0 broken=0 unreportedWhole=0 gone=0 repairs=0
    begin_case "$fs, $kindName"
    rm -rf "$root/found" && mkdir "$root/found"
    boot prepare
    if ! grep -q ' power-cut: READY' "$work/guest.log" 2>/dev/null; then
        # The kernel's last words: the panic and the line before it, or its last line.
        reason=$(cut -d ' ' -f 2- "$work/guest.log" 2>/dev/null | grep -v '^ *\[<' |
            awk '/Kernel panic/ { print previous "; " $0; found = 1; exit }
                 { previous = $0 } END { if (!found) print previous }')
        skip_all "User-mode Linux does not boot here: ${reason:-$bootError}"
    fi
    if [[ -n $bootError ]]; then
        fail "$bootError"
        continue
    fi
    judge
    ((${#reported[@]} == ${#sizes[@]})) || fault "the run without a cut reported ${#reported[@]} of ${#sizes[@]} files"
    # Random cuts fall within the time the run took.
    wholeRunMs=$((runMs > 50 ? runMs : 50))

    for kind in after delay; do
        kindName=$([[ $kind == after ]] && echo "cut after a reported file" || echo "cut at a random moment")
        begin_case "$fs, $kindName"
        cuts=0 cutsDuringRun=0 filesReported=0 filesWhole=0 temporariesLeft=0 broken=0 unreportedWhole=0 gone=0 repairs=0
        for ((round = 1; round <= rounds; round++)); do
            if [[ $kind == after ]]; then
                cut="after $((RANDOM % ${#sizes[@]} + 1))"
            else
                cut="delay $(((RANDOM * 32768 + RANDOM) % wholeRunMs))"
            fi
            boot convert "$cut"
            if [[ -n $bootError ]]; then
                fault "the conversion boot failed: $bootError"
                continue
            fi
            if [[ $kind == after && ${#reported[@]} -lt ${cut#after } ]]; then
                fault "the tool reported ${#reported[@]} files, fewer than the $cut to cut after"
            fi
            cuts=$((cuts + 1))
            ((finished)) || cutsDuringRun=$((cutsDuringRun + 1))
            check_after_cut
        done
        report_figures
        brokenTotal=$((brokenTotal + broken))
    done
done
seconds=$((SECONDS - begin))

if ((noSync)); then
    # Without the flushes, the checks above must see some loss: else they could not see one.
    if ((lostTotal + brokenTotal == 0)); then
        fail "with --no-sync" "every reported file survived every cut: no loss shown ($seconds s)"
    else
        pass "with --no-sync: $lostTotal reported files lost or broken, $brokenTotal unreported files broken ($seconds s)"
    fi
else
    end_case
    echo "$faults faults ($seconds s)"
fi
finish
