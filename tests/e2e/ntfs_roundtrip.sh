#!/usr/bin/env bash
# Security descriptors and alternate streams through `ulk a` (the hidden test
# options on Linux, the files themselves under Wine), `ulk l`, `ulk t` and
# `ulk x` on Linux and `ulk.exe` under Wine.
#
# What Wine shows on a Unix file system: "file:stream" opens as a file of that
# very name beside the target, so a restored stream can be read back through
# its stream path; GetFileSecurity gives a descriptor and SetFileSecurity
# accepts one; the stream search (FindFirstStreamW) finds nothing, so
# `ulk.exe a --streams` stores no streams there.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
need_build "$ulk"
wine_ok=0
wine_part "ulk.exe runs" "$ulkexe" && wine_ok=1

cd "$work" || exit 1
printf 'main data\n' >a.txt
printf 'plain\n' >b.txt
printf 'stream contents\n' >stream.bin
# A self-relative descriptor: owner and group S-1-1-0, one access entry allowing all to S-1-1-0.
printf '\x01\x00\x04\x80\x14\x00\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00\x2c\x00\x00\x00' >sd.bin
printf '\x01\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00' >>sd.bin
printf '\x01\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00' >>sd.bin
printf '\x02\x00\x1c\x00\x01\x00\x00\x00\x00\x00\x14\x00\xff\x01\x1f\x00' >>sd.bin
printf '\x01\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00' >>sd.bin

"$ulk" a ntfs.ulk a.txt b.txt -m store --test-stream a.txt,alt,stream.bin --test-security a.txt,sd.bin >/dev/null ||
    fail "ulk a with test extras"
listed=$("$ulk" l ntfs.ulk --json)
[ "$(jq -c '[.entries[] | {name, security, streams}]' <<<"$listed")" = \
  '[{"name":"a.txt","security":true,"streams":[":alt"]},{"name":"b.txt","security":false,"streams":[]}]' ] ||
    fail "ulk l --json: $listed"
"$ulk" l ntfs.ulk | grep -q '+ stream :alt' || fail "ulk l shows no stream line"

"$ulk" t ntfs.ulk >out.txt 2>err.txt; code=$?
[ $code = 0 ] || fail "ulk t exit $code: $(cat err.txt)"
"$ulk" x ntfs.ulk -C lin >out.txt 2>err.txt; code=$?
[ $code = 0 ] || fail "ulk x exit $code: $(cat err.txt)"
[ "$(grep -c 'Security data and streams are not restored on this system' out.txt)" = 1 ] ||
    fail "ulk x on Linux: no single notice: $(cat out.txt)"
cmp -s a.txt lin/a.txt || fail "ulk x on Linux: a.txt differs"
[ -e "lin/a.txt:alt" ] && fail "ulk x on Linux made a file for the stream"

# Damaged stream data: the same CRC failure and exit code from t and x.
cp ntfs.ulk bad.ulk
offset=$(grep -abo 'stream contents' bad.ulk | head -1 | cut -d: -f1)
printf 'X' | dd of=bad.ulk bs=1 seek="$offset" conv=notrunc status=none
for command in t x; do
    destination=()
    [ $command = x ] && destination=(-C bad-x)
    "$ulk" $command bad.ulk "${destination[@]}" >out.txt 2>err.txt; code=$?
    [ $code = 3 ] || fail "ulk $command of a damaged stream: exit $code"
    grep -q 'CRC failed in the service block STM' err.txt || fail "ulk $command: no CRC line: $(cat err.txt)"
done

if [ $wine_ok = 1 ]; then
    # Every run of ulk.exe here writes a line. On a loaded machine Wine has
    # twice ended a run with 1 before the program wrote anything; such a run
    # is made once more.
    run_wine() {
        "$winerun" "$ulkexe" "$@" >wout.txt 2>werr.txt
        local code=$?
        if [ $code = 1 ] && [ ! -s wout.txt ] && [ ! -s werr.txt ]; then
            echo "note: Wine ended ulk.exe $1 silently, run again" >&2
            "$winerun" "$ulkexe" "$@" >wout.txt 2>werr.txt
            code=$?
        fi
        echo $code
    }
    "$winerun" cmd /c exit 0 >/dev/null 2>&1  # a new prefix is made before the first measured run
    code=$(run_wine t ntfs.ulk); [ "$code" = 0 ] || fail "ulk.exe t exit $code: $(cat wout.txt werr.txt)"
    code=$(run_wine x ntfs.ulk -C win); [ "$code" = 0 ] || fail "ulk.exe x exit $code: $(cat werr.txt)"
    grep -q 'not restored' wout.txt && fail "ulk.exe x printed the notice"
    cmp -s a.txt win/a.txt || fail "ulk.exe x: a.txt differs"
    # Read back through the stream path, by Windows programs.
    "$winerun" cmd /c type 'win\a.txt:alt' >typed.txt 2>/dev/null
    [ "$(tr -d '\r' <typed.txt)" = "stream contents" ] || fail "stream read back under Wine: $(cat typed.txt)"
    [ -e "win/b.txt:alt" ] && fail "ulk.exe x gave b.txt a stream"
    code=$(run_wine t bad.ulk); [ "$code" = 3 ] || fail "ulk.exe t of a damaged stream: exit $code"

    # ulk.exe a reads the descriptor Wine keeps (its stream search finds nothing).
    code=$(run_wine a wine.ulk 'win\a.txt' --security --streams); [ "$code" = 0 ] || fail "ulk.exe a exit $code: $(cat wout.txt werr.txt)"
    listed=$("$ulk" l wine.ulk --json)
    [ "$(jq -c '.entries[0] | [.security, .streams]' <<<"$listed")" = '[true,[]]' ] || fail "ulk.exe a --security: $listed"
    code=$(run_wine x wine.ulk -C win2); [ "$code" = 0 ] || fail "ulk.exe x of its own descriptor: exit $code"
fi

finish
