#!/usr/bin/env bash
# Archives made by ulk a on Linux list identically with ulk l and with ulk.exe
# l under Wine: Unicode names, times, folders, encryption and volumes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
ulk="${ULK:-$root/build/host/ulk}"
ulk_exe="${ULK_EXE:-$root/build/win64/ulk.exe}"
for program in "$ulk" "$ulk_exe"; do
    [ -x "$program" ] || [ -f "$program" ] || { echo "list_roundtrip: missing $program" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/sub/日本語" "$work/tree/empty"
printf 'hello\n' > "$work/tree/a.txt"
head -c 20000 /dev/urandom > "$work/tree/sub/data.bin"
printf 'x' > "$work/tree/sub/日本語/файл ü.txt"
touch -d '2019-03-04 05:06:07.123456789' "$work/tree/a.txt"
printf 'Title=Demo\n' > "$work/comment.txt"

cd "$work"
"$ulk" a plain.ulk tree --method store --comment-file comment.txt >/dev/null
"$ulk" a locked.ulk tree --method store -p secret --encrypt-headers --solid >/dev/null
"$ulk" a split.ulk tree --method store --volume-size 8k >/dev/null

compare() {
    local archive=$1
    shift
    "$ulk" l "$archive" --json "$@" > linux.json
    "$root/scripts/wine-run" "$ulk_exe" l "$archive" --json "$@" | tr -d '\r' > windows.json
    if ! diff -u linux.json windows.json; then
        echo "list_roundtrip: listings of $archive differ" >&2
        exit 1
    fi
    grep -q '"name": "tree/sub/日本語/файл ü.txt"' linux.json || { echo "list_roundtrip: Unicode name lost in $archive" >&2; exit 1; }
}
compare plain.ulk
compare locked.ulk -p secret
compare split.part1.ulk
grep -q '"mtime": "2019-03-04T05:06:07.1234567"' linux.json || { echo "list_roundtrip: time lost" >&2; exit 1; }
echo "list_roundtrip: ok"
