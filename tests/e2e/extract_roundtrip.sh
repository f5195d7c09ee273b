#!/usr/bin/env bash
# Round trips through `ulk a`, `ulk t` and `ulk x` on Linux and `ulk.exe t` and `ulk.exe x`
# under Wine: the same bytes, names (non-ASCII included), times, read-only
# attributes and exit codes, for plain, encrypted, header-encrypted, solid,
# commented and multi-volume archives in both numbering schemes, and for the
# bad inputs (wrong password, missing volume, damaged data).
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
need_build "$ulk"
wine_ok=0
wine_part "ulk.exe runs" "$ulkexe" && wine_ok=1

# The input tree.
src="$work/src"
mkdir -p "$src/docs/deep/er" "$src/empty"
printf 'hello\n' >"$src/docs/readme.txt"
head -c 300000 /dev/urandom >"$src/docs/deep/er/random.bin"
seq 1 40000 >"$src/docs/counting.txt"
printf 'non-ascii\n' >"$src/caf$(printf '\xc3\xa9') $(printf '\xe6\x97\xa5').txt"
printf 'locked\n' >"$src/locked.txt"
chmod a-w "$src/locked.txt"
find "$src" -exec touch -h -d '2021-03-04 05:06:08' {} +
printf 'Title=Round trip\n' >"$work/comment.txt"

# Compares an extracted tree with the input: bytes, names, mtimes (2 s
# precision of the stored DOS time) and read-only files.
same_tree() {
    local got=$1 label=$2
    diff -r "$src" "$got" >/dev/null || { fail "$label: contents differ"; diff -r "$src" "$got" | head -5; return; }
    while IFS= read -r -d '' f; do
        rel=${f#"$src"/}
        [ -d "$f" ] && continue
        a=$(stat -c %Y "$f"); b=$(stat -c %Y "$got/$rel")
        [ $((a / 2)) -eq $((b / 2)) ] || fail "$label: time of $rel ($a vs $b)"
    done < <(find "$src" -print0)
    [ -w "$got/locked.txt" ] && [ "$(id -u)" != 0 ] && fail "$label: locked.txt writable"
    if [ "$(id -u)" = 0 ]; then
        [ "$(stat -c %A "$got/locked.txt" | cut -c3)" = "-" ] || fail "$label: locked.txt not read-only"
    fi
}

run_linux() { (cd "$work" && "$ulk" "$@" >"$work/out.txt" 2>"$work/err.txt"); echo $?; }
run_wine() { (cd "$work" && "$winerun" "$ulkexe" "$@" >"$work/wout.txt" 2>"$work/werr.txt"); echo $?; }

# name, extra `ulk a` options, password for x/t (may be empty)
check_archive() {
    local name=$1 opts=$2 pw=$3
    local pwopt=()
    [ -n "$pw" ] && pwopt=(-p "$pw")
    # shellcheck disable=SC2086
    (cd "$work/src" && "$ulk" a "$work/$name.ulk" $opts * >/dev/null 2>"$work/a-err.txt") ||
        { fail "$name: ulk a failed: $(cat "$work/a-err.txt")"; return; }
    local first="$name.ulk"
    [ -f "$work/$name.part1.ulk" ] && first="$name.part1.ulk"
    local code
    code=$(run_linux t "$first" "${pwopt[@]}"); [ "$code" = 0 ] || fail "$name: ulk t exit $code: $(cat "$work/err.txt")"
    code=$(run_linux x "$first" "${pwopt[@]}" -C "out-$name"); [ "$code" = 0 ] || fail "$name: ulk x exit $code: $(cat "$work/err.txt")"
    same_tree "$work/out-$name" "$name (linux)"
    if [ $wine_ok = 1 ]; then
        code=$(run_wine t "$first" "${pwopt[@]}"); [ "$code" = 0 ] || fail "$name: ulk.exe t exit $code: $(cat "$work/werr.txt")"
        code=$(run_wine x "$first" "${pwopt[@]}" -C "wout-$name")
        [ "$code" = 0 ] || fail "$name: ulk.exe x exit $code: $(cat "$work/werr.txt")"
        same_tree "$work/wout-$name" "$name (wine)"
    fi
}

check_archive plain "" ""
check_archive solid "--solid" ""
check_archive comment "--comment-file $work/comment.txt" ""
check_archive enc "-p s3cret" "s3cret"
check_archive headers "-p s3cret --encrypt-headers" "s3cret"
check_archive vols "--volume-size 100k" ""
check_archive oldvols "--volume-size 100k --old-volume-names" ""
# Every coder the writer has: store, LZ at both ends of the level range,
# PPM, the per-entry choice, with and without filters.
check_archive store "-m store" ""
check_archive lz1 "--level 1 --filters none" ""
check_archive lz5solid "--level 5 --solid" ""
check_archive ppm "-m ppm --ppm-order 8 --ppm-memory 4" ""
check_archive best "-m best --solid" ""

# Bad inputs: the same exit code from ulk t, ulk x and ulk.exe x.
expect_code() {
    local label=$1 want=$2; shift 2
    local got
    got=$(run_linux t "$@"); [ "$got" = "$want" ] || fail "$label: ulk t exit $got, want $want"
    got=$(run_linux x "$@" -C "bad-$label"); [ "$got" = "$want" ] || fail "$label: ulk x exit $got, want $want"
    if [ $wine_ok = 1 ]; then
        got=$(run_wine x "$@" -C "wbad-$label"); [ "$got" = "$want" ] || fail "$label: ulk.exe x exit $got, want $want"
    fi
}

expect_code wrongpw 3 enc.ulk -p wrong
[ -e "$work/bad-wrongpw/docs/readme.txt" ] && fail "wrongpw: damaged file left behind"
grep -q "wrong password" "$work/err.txt" || fail "wrongpw: message missing"

cp "$work/plain.ulk" "$work/damaged.ulk"
size=$(stat -c %s "$work/damaged.ulk")
printf 'XXXXXXXX' | dd of="$work/damaged.ulk" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
expect_code damaged 3 damaged.ulk
grep -q "CRC failed in" "$work/err.txt" || fail "damaged: CRC message missing"

mkdir -p "$work/missing"
cp "$work"/vols.part*.ulk "$work/missing/"
last=$(ls "$work"/missing/vols.part*.ulk | sort -V | tail -1)
rm "$last"
(cd "$work/missing" && "$ulk" x vols.part1.ulk -C out >"$work/out.txt" 2>"$work/err.txt"); code=$?
grep -q "The required volume is absent" "$work/err.txt" || fail "missing volume: message missing"
[ "$code" != 0 ] || fail "missing volume: exit 0"
if [ $wine_ok = 1 ]; then
    (cd "$work/missing" && "$winerun" "$ulkexe" x vols.part1.ulk -C wout >/dev/null 2>&1); wcode=$?
    [ "$wcode" = "$code" ] || fail "missing volume: ulk.exe exit $wcode, ulk exit $code"
fi

finish
