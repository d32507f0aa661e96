# What the shell tests share; each sources it:
#   source "$(dirname "$0")/../lib/test_lib.sh"
# - cases and their verdicts, counted into a last line "N passed, N failed, N skipped" and
#   the exit status CTest reads: 1 when a case failed, 77 (SKIP_RETURN_CODE) when every
#   case was skipped, else 0;
# - a work folder removed on exit, with whatever was mounted below it and the helpers
#   started for the test;
# - settings-files and their expected conversion, made with plain tools;
# - the tool under test run natively or under Wine, its outputs captured;
# - small file systems (tmpfs) that are full or read-only, and a FUSE view.
# Sourcing it only defines; nothing starts until the test calls make_work_dir.

set -u

readonly kSkip=77
# The zero bytes a conversion inserts after the first 8026.
readonly kInserted=24760
# A converted file's name, every field at its full width (an extended regular expression).
readonly kConvertedName='^Settings_2C050000_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}\.[0-9]{2}\.[0-9]{2}\.[0-9]{3}\.BIN$'
testLibDir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# --- cases -----------------------------------------------------------------------------
# A test either gives each case its verdict at once (pass NAME, fail NAME REASON,
# skip NAME REASON), or opens a case with begin_case NAME and lets its checks say what is
# wrong (fail REASON): it passes unless one did. A verdict, the next begin_case or finish
# ends the open case.

passed=0
failed=0
skipped=0
openCase=""
openCaseFailed=0
# Under memcheck (use_memcheck): what it reported since the last verdict.
memcheckFindings=""

begin_case() {
    end_case
    openCase=$1
    openCaseFailed=0
}

end_case() {
    [[ -n $openCase ]] || return 0
    local name=$openCase
    openCase=""
    ((openCaseFailed)) || pass "$name"
}

pass() {
    end_case
    if [[ -n $memcheckFindings ]]; then
        fail "$1" "memcheck: $(printf '%s\n' "$memcheckFindings" | head -n 30)"
        return
    fi
    passed=$((passed + 1))
    echo "ok   $1"
}

# NAME REASON: the case NAME failed. REASON alone: a check of the open case failed (or,
# with none open, a case named by what went wrong).
fail() {
    memcheckFindings=""
    if (($# == 1)) && [[ -n $openCase ]]; then
        ((openCaseFailed)) || failed=$((failed + 1))
        openCaseFailed=1
        echo "FAIL $openCase: $1"
        return
    fi
    end_case
    failed=$((failed + 1))
    if (($# == 1)); then
        echo "FAIL $1"
    else
        echo "FAIL $1: $2"
    fi
}

# NAME REASON: the case could not run here.
skip() {
    end_case
    memcheckFindings=""
    skipped=$((skipped + 1))
    echo "SKIP $1: $2"
}

# REASON: nothing of this test can run here.
skip_all() {
    echo "SKIPPED: $1"
    exit $kSkip
}

finish() {
    end_case
    echo "$passed passed, $failed failed, $skipped skipped"
    if ((failed > 0)); then
        exit 1
    elif ((passed == 0 && skipped > 0)); then
        exit $kSkip
    elif ((passed == 0)); then
        echo "FAIL: no case ran"
        exit 1
    fi
    exit 0
}

# CASE LOG COMMAND...: a case that is one whole run of COMMAND (another test, say), its
# output kept in LOG: passed on exit status 0, skipped on 77, failed otherwise.
case_of_run() {
    local name=$1 log=$2 status
    shift 2
    "$@" >"$log" 2>&1
    status=$?
    case $status in
        0) pass "$name: $(tail -n 1 "$log")" ;;
        "$kSkip") skip "$name" "$(tail -n 1 "$log")" ;;
        *) fail "$name" "exit status $status:
$(sed 's/^/    /' "$log")" ;;
    esac
}

# --- the work folder -------------------------------------------------------------------

helpers=()  # background processes of the test, ended on exit
atExit=()   # commands run on exit, before the work folder goes
keepWorkDir=0  # 1: the work folder stays on exit, to be looked into

# [BASE]: makes the test's folder $work in BASE (default: $TMPDIR or /tmp), removed on
# exit with everything mounted below it (unmounted and kept with keepWorkDir=1).
make_work_dir() {
    local base=${1:-${TMPDIR:-/tmp}}
    work=$(mktemp -d "$base/$(basename "$0" .sh).XXXXXX") || {
        echo "FAIL: cannot make a work folder in $base"
        exit 1
    }
    mkdir "$work/.run"
    toolOut=$work/.run/stdout
    toolErr=$work/.run/stderr
    trap remove_work_dir EXIT
}

remove_work_dir() {
    local command pid
    for command in "${atExit[@]+"${atExit[@]}"}"; do
        eval "$command"
    done
    for pid in "${helpers[@]+"${helpers[@]}"}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [[ -n ${work-} && -d $work ]]; then
        cd / || return
        unmount_below "$work"
        if ((keepWorkDir)); then
            echo "kept $work"
        else
            rm -rf --one-file-system "$work"
        fi
    fi
}

# CHECKOUT DEST: a fresh clone of CHECKOUT's last commit in DEST, with CHECKOUT's
# uncommitted changes to tracked files applied, so that work in progress is tried too
# (new files must be added to git first). False, after saying why, when it cannot be made.
clone_checkout() {
    local checkout=$1 dest=$2
    if [ -n "$(git -C "$checkout" status --porcelain --untracked-files=normal)" ]; then
        echo "note: $checkout has uncommitted changes; the clone gets those to tracked files," \
            "new files must be added to git first"
    fi
    git clone --quiet --no-hardlinks "$checkout" "$dest" || {
        echo "cannot clone $checkout"
        return 1
    }
    git -C "$checkout" diff --binary HEAD >"$work/.run/uncommitted.diff"
    if [ -s "$work/.run/uncommitted.diff" ]; then
        git -C "$dest" apply "$work/.run/uncommitted.diff" || {
            echo "cannot apply the uncommitted changes of $checkout to its clone"
            return 1
        }
    fi
}

# --- settings-files --------------------------------------------------------------------

# PATH SIZE [B6 B7 B8 B9]: a source of SIZE bytes whose bytes 6..9 are the given hex
# bytes (2C 01 00 00, a valid signature, unless told), with a random body so that
# misplaced bytes show.
make_source() {
    local path=$1 size=$2
    {
        source_header "${@:3}"
        head -c $((size - 16)) /dev/urandom
    } | head -c "$size" >"$path"
}

# PATH SIZE [B6 B7 B8 B9]: the same header in a file of SIZE bytes that takes no disk
# (sparse, zeros after the header); false where the file system cannot hold it.
make_sparse_source() {
    local path=$1 size=$2
    source_header "${@:3}" >"$path" && truncate -s "$size" "$path"
}

source_header() {
    printf "\\x00\\x11\\x22\\x33\\x44\\x55\\x${1:-2C}\\x${2:-01}\\x${3:-00}\\x${4:-00}\\xAA\\xBB\\xCC\\xDD\\xEE\\xFF"
}

# SOURCE: its conversion, made with plain tools, on stdout.
expected_output() {
    head -c 7 "$1"
    printf '\x05'
    tail -c +9 "$1" | head -c 8018
    head -c $kInserted /dev/zero
    tail -c +8027 "$1"
}

# --- the tool under test ---------------------------------------------------------------

# [EMULATOR] PROGRAM: the program under test, run through EMULATOR (Wine, for a Windows
# build) when given. Sets program, emulator, tool (the whole command) and sep, the
# separator the program joins a folder and a name with.
use_tool() {
    if (($# < 1 || $# > 2)); then
        echo "usage: $0 [EMULATOR] PROGRAM" >&2
        exit 2
    fi
    program=$(realpath "${!#}")
    emulator=("${@:1:$#-1}")
    tool=("${emulator[@]+"${emulator[@]}"}" "$program")
    sep=/
    [[ $program == *.exe ]] && sep='\'
}

# Runs the tool with ARGS under $timeoutSeconds (default 60; a run that hangs ends with
# status 124), through run-limited ($SETTINGS_RUN_LIMITED) when the test has it, and
# after "${toolPrefix[@]}" when a test sets one (use_memcheck). Leading --file-size
# BYTES, --file-size-signalled BYTES or --address-space BYTES are run-limited's limits.
# Sets what run_captured sets. A run with --check must leave the working directory as it
# was: whatever it wrote there fails a case of its own, and is removed.
toolPrefix=()
run_tool() {
    local limits=() runner=() before=""
    while [[ ${1-} == --file-size || ${1-} == --file-size-signalled ||
             ${1-} == --address-space ]]; do
        limits+=("$1" "$2")
        shift 2
    done
    if [[ -n ${SETTINGS_RUN_LIMITED-} ]]; then
        runner=("$SETTINGS_RUN_LIMITED" "${limits[@]+"${limits[@]}"}" --)
    elif ((${#limits[@]})); then
        echo "FAIL: limits need run-limited, given as SETTINGS_RUN_LIMITED"
        exit 2
    fi
    [[ " $* " == *" --check "* ]] && before=$(listing .)
    run_captured timeout $((${timeoutSeconds:-60} * ${timeoutFactor:-1})) \
        "${runner[@]+"${runner[@]}"}" "${toolPrefix[@]+"${toolPrefix[@]}"}" "${tool[@]}" "$@"
    [[ " $* " == *" --check "* ]] && expect_unchanged_directory "$before" "--check"
    return 0
}

# BEFORE WHAT: the working directory still holds just BEFORE (its listing); else the open
# case, or one named "WHAT wrote into the working directory", fails, and the new entries
# are removed.
expect_unchanged_directory() {
    local added name
    added=$(comm -13 <(printf '%s\n' "$1" | LC_ALL=C sort) <(listing . | LC_ALL=C sort))
    [[ -z $added ]] && return 0
    fail "$2 wrote into the working directory $PWD: $(echo $added)"
    while IFS= read -r name; do
        rm -rf --one-file-system "./$name"
    done <<<"$added"
}

# COMMAND...: runs it; sets status, and stdoutText and stderrText, which are also in the
# files $toolOut and $toolErr: without the CRs a Windows program writes, and under
# memcheck without its report, which is added to memcheckFindings. A native program's
# stdout and stderr reach their files through pipes, so that a file-size limit meets
# only the files the tool writes itself. A Windows program's go straight into files:
# Wine's server, started by the first program of a prefix, keeps its stderr and would
# hold a pipe open for seconds after the program has ended.
run_captured() {
    local run=$work/.run
    if [[ ${program-} == *.exe ]]; then
        "$@" >"$run/stdout.raw" 2>"$run/stderr.raw"
        status=$?
        tr -d '\r' <"$run/stdout.raw" >"$toolOut"
        tr -d '\r' <"$run/stderr.raw" >"$run/stderr.all"
    else
        { "$@" 2>&1 1>&3 3>&- | cat >"$run/stderr.all"
          echo "${PIPESTATUS[0]}" >"$run/status"; } 3>&1 | cat >"$toolOut"
        status=$(<"$run/status")
    fi
    if under_memcheck; then
        grep -v -E '^==[0-9]+==' "$run/stderr.all" >"$toolErr"
        memcheckFindings+=$(grep -E '^==[0-9]+==' "$run/stderr.all")
    else
        mv "$run/stderr.all" "$toolErr"
    fi
    stdoutText=$(<"$toolOut")
    stderrText=$(<"$toolErr")
}

# Runs the tool under valgrind's memcheck from now on: any error or leak it reports turns
# the next case that would pass into a failure. Runs take twice as long before they are
# stopped. SETTINGS_MEMCHECK=1 in the environment does the same for a whole test.
use_memcheck() {
    # No gdb server: its shared-memory file would itself meet the file-size limit.
    toolPrefix=(valgrind --quiet --vgdb=no --leak-check=full --show-leak-kinds=all
                --errors-for-leak-kinds=all --error-exitcode=99
                --suppressions="$testLibDir/valgrind.supp")
    timeoutFactor=2
}
[[ ${SETTINGS_MEMCHECK-} == 1 ]] && use_memcheck

under_memcheck() {
    ((${#toolPrefix[@]}))
}

# EXPECTED WHAT: the last run's exit status was EXPECTED.
expect_status() {
    [[ $status == "$1" ]] || fail "$2: exit status $status, expected $1 (stderr: $(cat "$toolErr"))"
}

listing() {
    ls -A "$1" 2>/dev/null
}

# CASE EXIT STDERR DIR [SOURCE PRISTINE]: the last run failed as expected. STDERR is the
# whole expected message, each line without the "settings-convert: " the tool starts it
# with (checked here); DIR, where the output would have gone, must hold nothing new
# (only what it held before, given as $keep, one name a line); SOURCE must still equal
# PRISTINE.
expect_failure() {
    local name=$1 exit=$2 message=$3 dir=$4 source=${5-} pristine=${6-}
    local left
    left=$(listing "$dir")
    message=$(sed 's/^/settings-convert: /' <<<"$message")
    if [[ -z $dir ]]; then
        fail "$name" "the test names no output directory"
    elif [[ $status != "$exit" ]]; then
        fail "$name" "exit status $status, expected $exit (stderr: $stderrText)"
    elif [[ -n $stdoutText ]]; then
        fail "$name" "stdout should be empty: $stdoutText"
    elif [[ $stderrText != "$message" ]]; then
        fail "$name" "stderr is '$stderrText', expected '$message'"
    elif [[ $left != "${keep-}" ]]; then
        fail "$name" "left behind in $dir: $(echo $left)"
    elif [[ -n $source ]] && ! cmp -s "$source" "$pristine"; then
        fail "$name" "the source changed"
    else
        pass "$name"
    fi
}

# CASE SOURCE DIR: the last run converted SOURCE into DIR ("." for the working
# directory, given as no --output-dir), which held nothing before: exactly one new file,
# named on stdout, with the target layout; SOURCE unchanged against "$SOURCE.pristine"
# when that exists.
expect_converted() {
    local name=$1 source=$2 dir=$3
    local files
    files=$(listing "$dir")
    if [[ $status != 0 ]]; then
        fail "$name" "exit status $status (stderr: $stderrText)"
    elif [[ -n $stderrText ]]; then
        fail "$name" "stderr should be empty: $stderrText"
    elif [[ $(wc -l <<<"$files") != 1 || ! $files =~ $kConvertedName ]]; then
        fail "$name" "expected one converted file in $dir, found: $(echo $files)"
    elif [[ $stdoutText != "$dir$sep$files" && $stdoutText != "$dir$files" &&
            ! ($dir == . && $stdoutText == "$files") ]]; then
        fail "$name" "stdout is '$stdoutText', expected the path of $dir$sep$files"
    elif ! cmp -s <(expected_output "$source") "$dir/$files"; then
        fail "$name" "the converted file differs from the target layout"
    elif [[ -e $source.pristine ]] && ! cmp -s "$source" "$source.pristine"; then
        fail "$name" "the source changed"
    else
        pass "$name"
    fi
}

# --- file systems ----------------------------------------------------------------------
# Mounting needs root; each of these returns false where it is not permitted. Whatever is
# mounted below $work is unmounted on exit.

# DIR OPTIONS: a tmpfs with OPTIONS (size=64k, say) on DIR, made if missing.
mount_tmpfs() {
    mkdir -p "$1" && mount -t tmpfs -o "$2" settings-test "$1" 2>/dev/null
}

# DIR: a tmpfs of 64 KiB on DIR, filled up: files can be made there but not written.
mount_full_tmpfs() {
    mount_tmpfs "$1" size=64k || return 1
    head -c 1M /dev/zero >"$1/filler" 2>/dev/null
    return 0
}

# DIR [FILE...]: a read-only tmpfs on DIR holding copies of the FILEs.
mount_read_only_tmpfs() {
    local dir=$1
    shift
    mount_tmpfs "$dir" size=1m || return 1
    if (($#)) && ! cp "$@" "$dir/"; then
        umount "$dir"
        return 1
    fi
    mount -o remount,ro "$dir" || { umount "$dir"; return 1; }
}

# REAL VIEW: VIEW (made if missing) as a FUSE view of the directory REAL with bindfs: a
# file system without unnamed temporary files (O_TMPFILE) or RENAME_NOREPLACE, where the
# tool falls back to a named temporary file published by link and unlink.
mount_bindfs() {
    command -v bindfs >/dev/null || return 1
    mkdir -p "$1" "$2"
    bindfs "$1" "$2" 2>/dev/null
}

# Whether this test may mount file systems here.
can_mount() {
    [[ $(id -u) == 0 ]] && mount_tmpfs "$work/.probe" size=4k && umount "$work/.probe"
}

# ROOT: unmounts everything mounted below ROOT, the last mounted first.
unmount_below() {
    local root mountPoint
    root=$(realpath -m "$1")
    while read -r _ mountPoint _; do
        mountPoint=$(printf '%b' "$mountPoint")  # /proc/mounts writes a space as \040
        [[ $mountPoint == "$root"/* ]] || continue
        umount "$mountPoint" 2>/dev/null || umount -l "$mountPoint" 2>/dev/null ||
            echo "warning: could not unmount $mountPoint" >&2
    done < <(tac /proc/mounts)
}
