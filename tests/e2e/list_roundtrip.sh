#!/usr/bin/env bash
# Archives made by ulk a on Linux list identically with ulk l and with ulk.exe
# l under Wine: Unicode names, times, folders, encryption and volumes.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
need_build "$ulk"
need_build "$ulkexe"
need_wine

mkdir -p "$work/tree/sub/日本語" "$work/tree/empty"
printf 'hello\n' > "$work/tree/a.txt"
head -c 20000 /dev/urandom > "$work/tree/sub/data.bin"
printf 'x' > "$work/tree/sub/日本語/файл ü.txt"
touch -d '2019-03-04 05:06:07.123456789' "$work/tree/a.txt"
printf 'Title=Demo\n' > "$work/comment.txt"

cd "$work" || exit 1
"$ulk" a plain.ulk tree --method store --comment-file comment.txt >/dev/null || fail "ulk a plain.ulk"
"$ulk" a locked.ulk tree --method store -p secret --encrypt-headers --solid >/dev/null || fail "ulk a locked.ulk"
"$ulk" a split.ulk tree --method store --volume-size 8k >/dev/null || fail "ulk a split.ulk"

compare() {
    local archive=$1
    shift
    "$ulk" l "$archive" --json "$@" > linux.json || fail "ulk l $archive: exit $?"
    "$winerun" "$ulkexe" l "$archive" --json "$@" | tr -d '\r' > windows.json
    diff -u linux.json windows.json || fail "listings of $archive differ"
    grep -q '"name": "tree/sub/日本語/файл ü.txt"' linux.json || fail "Unicode name lost in $archive"
}
compare plain.ulk
compare locked.ulk -p secret
compare split.part1.ulk
grep -q '"mtime": "2019-03-04T05:06:07.1234567"' linux.json || fail "time lost"
finish
