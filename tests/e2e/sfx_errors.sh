#!/usr/bin/env bash
# The installer meeting bad input: a damaged archive (the CRC error written as
# a bold dark red line, the summary box, exit code 3, the dialog left open
# with Close) and the bare module with no archive appended (a clear message,
# a non-zero exit code, no crash).
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/sfx.sh"
prepare_run

# The error lines' colour (red 160, green 0, blue 0).
error_red="160,0,0"

no_crash() {
    ui -t 500 wait "Program Error" >/dev/null 2>&1 && fail "$1: Wine's crash dialog appeared"
    grep -qi "unhandled exception\|page fault" "$work/sfx.out" && fail "$1: crashed: $(head -3 "$work/sfx.out")"
}

# One byte changed inside the stored data of docs/counting.txt; with /s the
# run goes silently until the error, then the dialog shows up finished.
if begin_case damaged start-dialog; then
    build_installer "$work/damaged.exe" "$payload" "" --method store
    offset=$(grep -obUa -m1 '^12345$' "$work/damaged.exe" | head -1 | cut -d: -f1)
    if [ -z "$offset" ]; then
        fail "damaged: stored text not found in the installer"
    else
        printf 'X' | dd of="$work/damaged.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
        start_sfx "$work/dest-damaged" "$work/damaged.exe" /s
        ui -t 30000 wait Error >/dev/null && shot summary-box Error >/dev/null
        if text=$(ui answer Error 1); then
            grep -q "corrupt" <<<"$text" || fail "damaged: summary box says: $text"
            ui get "$start_caption" 103 >"$work/log.txt"
            grep -q "CRC failed in docs.counting.txt" "$work/log.txt" || fail "damaged: log: $(cat "$work/log.txt")"
            grep -q "Extracting readme.txt" "$work/log.txt" || fail "damaged: the run stopped at the error"
            [ "$(ui get "$start_caption" 1)" = Close ] || fail "damaged: Install button reads $(ui get "$start_caption" 1)"
            file=$(shot damaged-archive "$start_caption")
            [ "$(count_colour "$file" "$error_red")" -gt 20 ] || fail "damaged: no dark red error line on screen"
            ui click "$start_caption" 1
        else
            fail "damaged: no summary box"
        fi
        finish_sfx 60
        expect_code 3 "damaged"
        no_crash damaged
        cmp -s "$payload/readme.txt" "$work/dest-damaged/readme.txt" || fail "damaged: good file not extracted"
    fi
fi

# The module alone: nothing to install. Whatever the dialog offers, the run
# must say why and end with a non-zero code.
if begin_case no-archive start-dialog; then
    cp "$sfx_module" "$work/bare.exe"
    start_sfx "$work/dest-bare" "$work/bare.exe"
    if ui -t 30000 wait "$start_caption" >/dev/null; then
        ui get "$start_caption" 103 >"$work/log.txt"
        grep -q "unknown format or damaged" "$work/log.txt" || fail "no-archive: log: $(cat "$work/log.txt")"
        shot no-archive "$start_caption" >/dev/null
        ui click "$start_caption" 1
        ui -t 5000 answer Error 1 >/dev/null
        ui -t 5000 click "$start_caption" 1 >/dev/null 2>&1
    else
        fail "no-archive: no dialog"
    fi
    finish_sfx 60
    [ "$sfx_code" != 0 ] && [ "$sfx_code" != 124 ] || fail "no-archive: exit code $sfx_code"
    no_crash no-archive
    [ -z "$(ls -A "$work/dest-bare")" ] || fail "no-archive: files written: $(ls -A "$work/dest-bare")"
fi

finish
