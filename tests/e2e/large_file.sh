#!/usr/bin/env bash
# One entry above 4 GB through ulk a, l, x: once as a single archive and once
# split across volumes. The input is a sparse file of 5 GB with islands of
# random bytes at the start, across the 4 GiB mark, past it and at the very
# end, so a size field cut to 32 bits, data lost or moved past 4 GiB and a
# bad seam between volumes all show as a wrong listing or a cmp difference.
# LZ makes the zeros tiny; the extracted copy is real, so the test needs
# about 6 GB of free disk and skips (77) without it. A stored copy, whose
# packed size passes 4 GB as well, needs 5 GB more and is left out without it.
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
# The release build when there is one (make test builds it): the sanitizer
# build takes minutes over 5 GB.
default_ulk=$root/build/host/ulk
[ -x "$root/build/release/ulk" ] && default_ulk=$root/build/release/ulk
ulk=${ULK:-$default_ulk}
echo "$test_name: using $ulk"
need_build "$ulk" "release-ulk"

size=$((5000000000 + 12345))  # not a round number: its low 32 bits are no neighbour of anything
need=$((size + (1 << 30)))
free_bytes() { df --output=avail -B1 "$1" 2>/dev/null | tail -1 | tr -d ' '; }
# The build folder is on a real disk where /tmp may be a small tmpfs.
parent=""
for candidate in ${LARGE_FILE_TMP:-} "$root/build" "${TMPDIR:-/tmp}"; do
    [ -d "$candidate" ] && [ -w "$candidate" ] || continue
    [ "$(free_bytes "$candidate")" -ge "$need" ] 2>/dev/null && { parent=$candidate; break; }
done
[ -n "$parent" ] || skip "needs $((need >> 20)) MB free in LARGE_FILE_TMP, $root/build or ${TMPDIR:-/tmp}"
work_in "$parent"
cd "$work" || exit 1

# The islands: offset and length. The second starts 1000 bytes before
# 4 GiB; the last ends the file, so the size is also where data is.
truncate -s "$size" big.bin
for island in 0:65536 $(((1 << 32) - 1000)):65536 4500000007:100000 $((size - 4096)):4096; do
    head -c "${island#*:}" /dev/urandom |
        dd of=big.bin bs=64K seek="${island%%:*}" oflag=seek_bytes conv=notrunc status=none
done
[ "$(stat -c %s big.bin)" = "$size" ] || { fail "could not make the sparse input"; finish; }

# The listing of $1 must hold big.bin alone, with the exact size.
check_listing() {
    local archive=$1 label=$2
    local code got
    "$ulk" l --json "$archive" </dev/null >list.json 2>err.txt
    code=$?
    [ $code -eq 0 ] || { fail "$label: ulk l exit $code ($(head -2 err.txt))"; return; }
    got=$(jq -r '[.entries[] | "\(.name) \(.size)"] | join(",")' list.json)
    [ "$got" = "big.bin $size" ] || fail "$label: listing shows '$got', want 'big.bin $size'"
}

# Extracts $1 and compares with the input, then frees the room for the next.
check_extract() {
    local archive=$1 label=$2 code
    rm -rf out
    "$ulk" x -q "$archive" -C out </dev/null >out.txt 2>&1
    code=$?
    if [ $code -ne 0 ]; then
        fail "$label: ulk x exit $code ($(tail -2 out.txt))"
    elif ! cmp big.bin out/big.bin >cmp.txt 2>&1; then
        fail "$label: extracted file differs: $(head -1 cmp.txt)"
    fi
    rm -rf out
}

"$ulk" a -q single.ulk big.bin -m lz --level 1 </dev/null >add.txt 2>&1
code=$?
if [ $code -eq 0 ]; then
    check_listing single.ulk "single archive"
    check_extract single.ulk "single archive"
else
    fail "single archive: ulk a exit $code ($(tail -2 add.txt))"
fi

# About four volumes whatever the compressed size, so there are seams to cross.
packed=$(stat -c %s single.ulk 2>/dev/null || echo 4194304)
volume_kb=$((packed / 4 / 1024 > 64 ? packed / 4 / 1024 : 64))
rm -f single.ulk
"$ulk" a -q set.ulk big.bin -m lz --level 1 --volume-size "${volume_kb}k" </dev/null >add.txt 2>&1
code=$?
if [ $code -eq 0 ]; then
    volumes=(set.part*.ulk)
    [ ${#volumes[@]} -ge 2 ] || fail "volumes: ${#volumes[@]} volume(s) of at most ${volume_kb} KB, want several"
    for volume in "${volumes[@]}"; do
        [ "$(stat -c %s "$volume")" -le $((volume_kb * 1024)) ] ||
            fail "volumes: $volume has $(stat -c %s "$volume") bytes, more than ${volume_kb} KB"
    done
    check_listing set.part1.ulk "volumes"
    check_extract set.part1.ulk "volumes"
else
    fail "volumes: ulk a exit $code ($(tail -2 add.txt))"
fi

rm -f set.part*.ulk

# Stored, the packed size passes 4 GB too, in one part and in two parts of
# which the first alone is over 4 GB. Needs the archive's room as well.
if [ "$(free_bytes "$work")" -ge $((2 * size + (1 << 30))) ]; then
    "$ulk" a -q stored.ulk big.bin -m store --volume-size 4500000000 </dev/null >add.txt 2>&1
    code=$?
    if [ $code -eq 0 ]; then
        [ -f stored.part2.ulk ] || fail "stored: want two volumes"
        [ "$(stat -c %s stored.part1.ulk)" -gt 4294967296 ] || fail "stored: first volume not over 4 GB"
        check_listing stored.part1.ulk "stored"
        check_extract stored.part1.ulk "stored"
    else
        fail "stored: ulk a exit $code ($(tail -2 add.txt))"
    fi
    rm -f stored.part*.ulk
else
    skip_part stored "needs $(((2 * size + (1 << 30)) >> 20)) MB free"
fi

finish
