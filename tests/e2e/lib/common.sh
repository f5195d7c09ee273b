# What every end-to-end script starts with: sourced, not run.
#
# It finds the tree and its builds, makes a private work folder that the EXIT
# trap removes, counts failures, and ends the script with one line and the
# exit code tests/e2e/run-all reads: 0 passed, 1 failed, 77 skipped.
#
# Skipping: a script that cannot run here (no Wine, no display, a missing
# tool) calls `skip REASON`, which says why and exits 77. A missing build of
# this tree is no reason to skip: `need_build` fails, naming the make target.
#
# E2E_ARCH picks the Windows build that runs: win64 (the x86_64 programs under
# 64-bit Wine, the default) or win32 (the i686 ones under 32-bit Wine, which
# QEMU emulates: scripts/wine32-setup). Each has a prefix of its own, so both
# can run at once; a win32 run names itself NAME.win32.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
e2e_arch=${E2E_ARCH:-win64}
case $e2e_arch in
    win64) test_name=$(basename "$0" .sh) default_prefix=$root/build/wineprefix ;;
    win32) test_name=$(basename "$0" .sh).win32 default_prefix=$root/build/wineprefix32 ;;
    *) echo "FAIL: E2E_ARCH is '$e2e_arch': win64 or win32"; exit 1 ;;
esac
winbuild=$root/build/$e2e_arch
ulk=${ULK:-$root/build/host/ulk}
ulkexe=${ULK_EXE:-$winbuild/ulk.exe}
sfx_module=${SFX_MODULE:-$winbuild/ulksfx.exe}
winerun="$root/scripts/wine-run"
export WINEARCH=$e2e_arch
export WINEPREFIX=${WINEPREFIX:-$default_prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# skip REASON: the script cannot run here.
skip() {
    echo "$test_name: skipped, $*"
    exit 77
}

# need_tool TOOL...: skipped without each.
need_tool() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "no $tool"
    done
}

# The Wine that scripts/wine-run starts for E2E_ARCH.
have_wine() {
    if [ "$e2e_arch" = win32 ]; then
        local cache=${ZX_WINE32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zorvex-sfx/i686-wine}
        [ -f "$cache/ready" ] && [ -e /proc/sys/fs/binfmt_misc/zorvex-i386 ]
    else
        command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ]
    fi
}
wine_name() { [ "$e2e_arch" = win32 ] && echo "32-bit Wine (scripts/wine32-setup)" || echo "64-bit Wine"; }
need_wine() { have_wine || skip "no $(wine_name)"; }
# wine_part WHAT BUILD...: true when the parts under Wine can run; without
# Wine they are skipped (said once), without the builds the script fails.
wine_part() {
    local what=$1 build
    shift
    if ! have_wine; then
        skip_part "$what" "no $(wine_name)"
        return 1
    fi
    for build in "$@"; do need_build "$build"; done
}
# The 32-bit clients are served by the 64-bit server too.
wineserver_bin() {
    if [ "$e2e_arch" = win32 ]; then echo /usr/lib/wine/wineserver64; else command -v wineserver || echo /usr/lib/wine/wineserver64; fi
}

# need_build FILE [MAKE TARGET]: a file the build makes; its absence fails.
need_build() {
    [ -f "$1" ] && return
    echo "FAIL: missing $1 (run make ${2:-host $e2e_arch})"
    exit 1
}

# on_exit COMMAND: run at exit in the order given, before the work folder goes.
exit_hooks=()
on_exit() { exit_hooks+=("$*"); }

cleanup() {
    local hook
    for hook in "${exit_hooks[@]}"; do eval "$hook"; done
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-$test_name.XXXXXX") || exit 1
trap cleanup EXIT

# work_in PARENT: the work folder moves under PARENT (a disk with more room).
work_in() {
    rm -rf "$work"
    work=$(mktemp -d "$1/e2e-$test_name.XXXXXX") || exit 1
}

# start_xvfb: a private X server on a free display, stopped at exit; DISPLAY
# points at it afterwards.
xvfb_pid=""
start_xvfb() {
    need_tool Xvfb
    local fdfile="$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    on_exit 'kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null'
    local i
    for i in $(seq 100); do
        [ -s "$fdfile" ] && break
        sleep 0.1
    done
    [ -s "$fdfile" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
    export DISPLAY=":$(head -1 "$fdfile")"
}

# Parts of a script that run only where something is at hand; each one left
# out is said and counted.
parts_skipped=0
skip_part() {
    echo "SKIP: $test_name/$1: ${*:2}"
    parts_skipped=$((parts_skipped + 1))
}

# Scripts made of named cases count them (lib/sfx.sh).
cases_run=""
cases_skipped=0

# Ends the script: 1 after a failure, 77 when it had cases and each was
# skipped, else 0. The last line says which.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$test_name: $failures failure(s)"
        exit 1
    fi
    if [ "$cases_run" = 0 ]; then
        echo "$test_name: skipped ($cases_skipped case(s) waiting)"
        exit 77
    fi
    local counts=""
    [ -n "$cases_run" ] && counts=" ($cases_run case(s), $cases_skipped skipped)"
    [ "$parts_skipped" -ne 0 ] && counts+=" ($parts_skipped part(s) skipped)"
    echo "$test_name: passed$counts"
    exit 0
}
