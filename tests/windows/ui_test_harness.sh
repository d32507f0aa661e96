#!/usr/bin/env bash
# Brings up what the end-to-end dialog tests need and runs them under Wine.
#
#   ui_test_harness.sh setup STATE_DIR        a virtual display and a fresh Wine prefix
#   ui_test_harness.sh run STATE_DIR CASE DRIVER PROGRAM
#                                             the driver's case Dialog.CASE against PROGRAM
#   ui_test_harness.sh gtest STATE_DIR DRIVER GTEST_ARGS...
#                                             as CTest runs the driver: lists its cases, or
#                                             runs the one --gtest_filter names
#   ui_test_harness.sh no_display STATE_DIR PROGRAM
#   ui_test_harness.sh cleanup STATE_DIR      ends what setup started, removes its files
#
# The driver (tests/windows/driver) is a GoogleTest program; it takes the dialog programs
# from SETTINGS_DIALOG_PROGRAM and SETTINGS_DIALOG_UNGUARDED, and its case's folder from
# SETTINGS_UI_CASE_DIR, which the harness makes.
#
# STATE_DIR records what setup started, so that later steps use it and cleanup ends
# exactly those processes. Exit status 77 means "skipped".
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$HERE/../lib/test_lib.sh"

# The Wine of the build under test: wine64 for the 64-bit twin, wine for the 32-bit product.
source "$HERE/../../scripts/wine.sh"
WINE=${SETTINGS_WINE:-$wine64}
WINESERVER=$wineServer
# Far from UTC: a file named after local time cannot pass.
TEST_TZ=$(head -n 1 "$HERE/../lib/time_zone.txt")

die() {
    echo "ui tests: $*" >&2
    exit 1
}

load_state() {
    local state=$1
    [ -f "$state/env" ] || die "no test display: ui.setup has not run or failed ($state/env missing)"
    # shellcheck source=/dev/null
    . "$state/env"
}

setup() {
    local state=$1
    [ -f "$state/env" ] && cleanup "$state"
    for tool in Xvfb xdotool xmodmap "$WINE" "$WINESERVER" cc; do
        command -v "$tool" >/dev/null || die "$tool is not installed (run scripts/setup.sh)"
    done
    mkdir -p "$state" || die "cannot create $state"
    local root
    root=$(mktemp -d /tmp/settings-ui-test.XXXXXX) || die "cannot create a run directory"
    echo "root=$root" >"$state/partial"

    # -displayfd: Xvfb picks a free display number itself and writes it to fd 3.
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$root/display" \
        </dev/null >"$root/xvfb.log" 2>&1 &
    local xvfbPid=$!
    echo "xvfbPid=$xvfbPid" >>"$state/partial"
    local waited=0
    until [ -s "$root/display" ]; do
        kill -0 "$xvfbPid" 2>/dev/null || die "Xvfb did not start: $(cat "$root/xvfb.log")"
        [ $waited -ge 100 ] && die "Xvfb did not report a display in 10 s"
        sleep 0.1
        waited=$((waited + 1))
    done
    local display=":$(head -n1 "$root/display")"

    # The drag source the drop cases use, an X client of this machine.
    cc -O2 -o "$root/xdnd-drop" "$HERE/xdnd_drop.c" -lX11 >"$root/xdnd-build.log" 2>&1 ||
        die "cannot build the drag source (libx11-dev; run scripts/setup.sh): $(cat "$root/xdnd-build.log")"

    # The first key without a keysym, which xdotool would take too: the one characters of
    # other scripts are typed on. Wine gives the keys a virtual key each in their order until
    # it runs out, and a key without one cannot be translated into a character.
    local spareKeycode
    spareKeycode=$(DISPLAY=$display xmodmap -pke | awk 'NF == 3 { print $2; exit }')
    [ -n "$spareKeycode" ] || die "the display's keyboard map has no spare key"

    cat >"$state/env" <<EOF
root=$root
xvfbPid=$xvfbPid
spareKeycode=$spareKeycode
export DISPLAY=$display
export WINEPREFIX=$root/prefix
export WINEDEBUG=-all
export TZ=$TEST_TZ
# Wine's Western code page, 1252, whatever locales this machine has: the cases check that
# names in other scripts still work.
export LC_ALL=C.UTF-8
EOF
    rm -f "$state/partial"
    load_state "$state"
    echo "display $DISPLAY, Wine prefix $WINEPREFIX"

    # A persistent server for the whole run: no start-up and shut-down between cases.
    "$WINESERVER" -p </dev/null >"$root/wineserver.log" 2>&1
    # Without Mono and Gecko, which the program does not use and which are not installed.
    WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE" wineboot --init </dev/null >"$root/wineboot.log" 2>&1 ||
        die "wineboot failed: $(tail -n 5 "$root/wineboot.log")"
    # Wine's own fonts (package fonts-wine), where Wine 8 finds them: dialogs then get
    # Windows' metrics for "MS Sans Serif", and the close box its Marlett glyph.
    if [ -d /usr/share/wine/fonts ]; then
        cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null ||
            echo "note: could not copy Wine's fonts into the prefix"
    fi
    # Unmanaged windows: with no window manager, hiding a managed window waits 2 s.
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
        </dev/null >>"$root/wineboot.log" 2>&1 || die "cannot set up the Wine prefix"
    echo "ready"
}

# Carries out what a case asks of the X display, until it is ended: the driver, a Windows
# program, cannot be an X client. It writes CASE_DIR/KIND.request, one argument per line,
# and waits for KIND.status, the exit status; KIND.log keeps what the X client said.
#   drop: the X window, the point on the screen, then one file per line (Unix paths),
#         dragged there by xdnd-drop as a Linux file manager drags them;
#   type: the X window and a text the keyboard map has, typed into it key by key;
#   key:  the X window and a keysym the keyboard map lacks, pressed on the spare key.
serve_requests() {
    local caseDir=$1 kind request
    local args
    while :; do
        for kind in drop type key; do
            request=$caseDir/$kind.request
            [ -f "$request" ] || continue
            mapfile -t args <"$request"
            rm -f "$request"
            "x11_$kind" "${args[@]}" >"$caseDir/$kind.log" 2>&1
            echo $? >"$caseDir/$kind.status.tmp"
            mv "$caseDir/$kind.status.tmp" "$caseDir/$kind.status"
        done
        sleep 0.05
    done
}

# The PIDs of Wine desktops (explorer.exe /desktop) of this run's prefix that were started
# without this run's display, one a line.
desktops_without_display() {
    local pid environment
    for pid in $(pgrep -f 'explorer.exe /desktop'); do
        environment=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null) || continue
        grep -qxF "WINEPREFIX=$WINEPREFIX" <<<"$environment" &&
            ! grep -qxF "DISPLAY=$DISPLAY" <<<"$environment" && echo "$pid"
    done
    return 0
}

# A program started while the prefix's desktop is one without the display (the console
# tool's, or the no-display case's, whose session is still ending) gets no display driver:
# it can make no window ("nodrv_CreateWindow") and ends with 1. Waits until such a desktop
# has ended, which it does once the last program of its session has (measured: under a
# second, longer on a busy machine); after 60 s says which are left, and goes on.
wait_for_desktop_with_display() {
    local waited=0 left
    while left=$(desktops_without_display); [ -n "$left" ]; do
        if [ $waited -ge 600 ]; then
            echo "note: after 60 s a Wine desktop without the display still runs: $(ps -o pid=,args= -p "$(echo $left | tr ' ' ',')")"
            return
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    [ $waited -eq 0 ] || echo "note: waited $((waited / 10)).$((waited % 10)) s for a Wine desktop without the display to end"
}

x11_drop() {
    "$root/xdnd-drop" "$@"
}

# Key presses and releases through the XTEST extension, as a keyboard makes them.
x11_type() {
    local window=$1 text=$2
    xdotool windowfocus --sync "$window" && xdotool type --delay 12 -- "$text"
}

# A character of another script goes on the spare key, which keeps it until the next one.
# Wine looks a key's character up when the program translates the key, not when the key is
# pressed: xdotool's own way, a key mapped for the press and unmapped right after, loses or
# changes characters the program has not translated yet, so the driver sends each such
# character alone, once the one before it has arrived.
x11_key() {
    local window=$1 keysym=$2
    xmodmap -e "keycode $spareKeycode = $keysym" &&
        xdotool windowfocus --sync "$window" && xdotool key "$keysym"
}

# Runs the driver with GTEST_ARGS in a new folder for CASE.
run_case() {
    local state=$1 case=$2 driver=$3
    shift 3
    load_state "$state"
    wait_for_desktop_with_display
    local caseDir="$root/cases/$case"
    rm -rf --one-file-system "$caseDir"
    mkdir -p "$caseDir" || die "cannot create $caseDir"
    if [ "$case" = cannot_write ]; then
        # Being root, the tests can write anywhere a plain directory allows; only a
        # read-only mount refuses them, and a tiny one fills up.
        trap 'unmount_below "$caseDir"' EXIT
        mount_read_only_tmpfs "$caseDir/readonly" ||
            skip_all "mounting a read-only tmpfs is not permitted here"
        mount_tmpfs "$caseDir/full" size=16k || skip_all "mounting a small tmpfs is not permitted here"
    fi
    serve_requests "$caseDir" </dev/null &
    local server=$! status=0
    # Into a file, not a pipe: a Wine process left behind would hold a pipe open.
    SETTINGS_UI_CASE_DIR=$caseDir "$WINE" "$driver" "$@" </dev/null >"$caseDir.log" 2>&1 ||
        status=$?
    cat "$caseDir.log"
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    # A filter that names no case runs nothing, which GoogleTest counts as passed.
    if [ "$status" -eq 0 ] && ! grep -q '^\[ RUN      \]' "$caseDir.log"; then
        echo "FAIL: the driver has no case $case ($*)"
        return 1
    fi
    return "$status"
}

# CTest's way in: the driver's emulator, given the driver and GoogleTest's arguments.
gtest_run() {
    local state=$1 driver=$2 arg filter=""
    shift 2
    for arg in "$@"; do
        case "$arg" in
            # Listing runs before any fixture, in the Wine prefix the environment names.
            --gtest_list_tests) exec "$WINE" "$driver" "$@" </dev/null ;;
            --gtest_filter=*) filter=${arg#--gtest_filter=} ;;
        esac
    done
    [ -n "$filter" ] || die "gtest: no --gtest_filter names the case to run"
    # Suite.case or Instance/Suite.case/parameter: the folder is named after what follows
    # the suite.
    local case=${filter#*.}
    run_case "$state" "${case//\//_}" "$driver" "$@"
}

no_display() {
    local state=$1 program
    program=$(realpath "$2") || die "no program $2"
    load_state "$state"
    local caseDir="$root/cases/no_display"
    mkdir -p "$caseDir"
    cd "$caseDir" || die "cannot enter $caseDir"
    # Without a display no dialog can be made; the program must say so with exit code 1
    # rather than wait for a quit message that nothing would ever send.
    local started=$SECONDS status=0
    # Wine's own report of the refused window shows the program got as far as its dialog.
    timeout 60 env -u DISPLAY WINEDEBUG=err+winediag "$WINE" "$program" </dev/null \
        >"$caseDir/output.log" 2>&1 || status=$?
    local took=$((SECONDS - started))
    if [ $status -eq 124 ]; then
        echo "FAIL: without a display the program was still running after 60 s"
        exit 1
    fi
    if [ $status -ne 1 ] || ! grep -q nodrv_CreateWindow "$caseDir/output.log"; then
        echo "FAIL: without a display the program exited with $status, expected 1 after its" \
            "dialog was refused"
        cat "$caseDir/output.log"
        exit 1
    fi
    echo "ok: without a display the program exits with 1 after ${took} s"
}

cleanup() {
    local state=$1
    if [ -f "$state/partial" ]; then
        # shellcheck source=/dev/null
        . "$state/partial"
    elif [ -f "$state/env" ]; then
        load_state "$state"
        # Ends every process of this run's own prefix, and no other.
        "$WINESERVER" -k </dev/null >/dev/null 2>&1
    else
        echo "nothing to clean up"
        return 0
    fi
    if [ -n "${xvfbPid:-}" ] && [ "$(cat "/proc/$xvfbPid/comm" 2>/dev/null)" = Xvfb ]; then
        kill "$xvfbPid"
    fi
    if [ -n "${root:-}" ] && [ -d "$root" ]; then
        unmount_below "$root"
        rm -rf --one-file-system "$root"
    fi
    rm -f "$state/env" "$state/partial"
    echo "cleaned up"
}

command=${1:-}
case "$command" in
    setup) [ $# -eq 2 ] || die "usage: $0 setup STATE_DIR"; setup "$2" ;;
    run)
        [ $# -eq 5 ] || die "usage: $0 run STATE_DIR CASE DRIVER PROGRAM"
        export SETTINGS_DIALOG_PROGRAM=$5 SETTINGS_DIALOG_UNGUARDED=$5
        run_case "$2" "$3" "$4" "--gtest_filter=Dialog.$3"
        ;;
    gtest) [ $# -ge 3 ] || die "usage: $0 gtest STATE_DIR DRIVER GTEST_ARGS..."; gtest_run "$2" "$3" "${@:4}" ;;
    no_display) [ $# -eq 3 ] || die "usage: $0 no_display STATE_DIR PROGRAM"; no_display "$2" "$3" ;;
    cleanup) [ $# -eq 2 ] || die "usage: $0 cleanup STATE_DIR"; cleanup "$2" ;;
    *) die "usage: $0 setup|run|gtest|no_display|cleanup STATE_DIR ..." ;;
esac
