#!/usr/bin/env bash
# ulk.exe under Wine with a password and names outside the ANSI code page:
# the archive made on Linux extracts with the same password into a folder of
# such a name, `ulk.exe l` prints the name as UTF-8 into a pipe and as the
# right characters on a console, and `ulk.exe a` adds such files so that
# Linux gets the same names and bytes back.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
need_build "$ulk"
need_build "$ulkexe"
need_wine

password='pässwörd-Ω'
name='Ωmega-日本.txt'
mkdir -p "$work/src/Ωdir"
printf 'unicode content\n' >"$work/src/Ωdir/$name"

(cd "$work/src" && "$ulk" a "$work/made-on-linux.ulk" "Ωdir" -p "$password" >/dev/null) || fail "ulk a on Linux"

# Extraction with the password, into a folder whose name is outside ANSI.
(cd "$work" && "$winerun" "$ulkexe" x made-on-linux.ulk -p "$password" -C "out-Ω" >"$work/x.out" 2>"$work/x.err")
code=$?
[ $code -eq 0 ] || { fail "ulk.exe x exit $code"; cat "$work/x.err"; }
cmp -s "$work/src/Ωdir/$name" "$work/out-Ω/Ωdir/$name" || fail "ulk.exe x: $name missing or different"
grep -qF "$name" "$work/x.out" || fail "ulk.exe x: the name is not UTF-8 in a pipe"

# Listing into a pipe: UTF-8.
(cd "$work" && "$winerun" "$ulkexe" l made-on-linux.ulk -p "$password" 2>/dev/null) | grep -qF "$name" ||
    fail "ulk.exe l: the name is not UTF-8 in a pipe"

# Listing onto a console (a pseudo-terminal, which Wine shows as a console):
# the characters arrive whatever the ANSI code page.
if ! command -v script >/dev/null; then
    skip_part console "no script(1)"
else
    LANG=C.UTF-8 script -qec "stty cols 300; cd '$work' && '$winerun' '$ulkexe' l made-on-linux.ulk -p '$password'" /dev/null \
        >"$work/console.out" 2>&1
    grep -qF "$name" "$work/console.out" || fail "ulk.exe l: the name is wrong on a console"
fi

# ulk.exe a adds the files by their names; Linux reads them back.
(cd "$work/src" && "$winerun" "$ulkexe" a ../made-on-windows.ulk "Ωdir" -p "$password" >/dev/null 2>"$work/a.err") ||
    { fail "ulk.exe a"; cat "$work/a.err"; }
mkdir -p "$work/back"
(cd "$work" && "$ulk" x made-on-windows.ulk -p "$password" -C back >/dev/null 2>&1) || fail "ulk x of ulk.exe's archive"
cmp -s "$work/src/Ωdir/$name" "$work/back/Ωdir/$name" || fail "ulk.exe a: $name not stored under its name"

finish
