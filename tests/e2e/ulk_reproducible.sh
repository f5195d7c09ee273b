#!/usr/bin/env bash
# Reproducible archives: with SOURCE_DATE_EPOCH the same tree gives the same
# bytes, for every method, solid, volumes, a comment and (when the module is
# built) an installer, although its files were touched between the runs and
# the output is written from another folder, and by one coding thread against
# three (the tree holds many small files, which go to the threads in
# batches). The two runs also give fresh heap memory different contents
# (AddressSanitizer fills it with the given byte in the host build), so a
# byte the writer never set shows as a difference.
# Without the variable the runs differ, and only in their times.
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
module=${ULK_SFX:-$sfx_module}
need_build "$ulk"
need_build "$module"
cd "$work" || exit 1
# Stored times are local times: the zone is one of the inputs.
export TZ=UTC
epoch=1700000000  # 2023-11-14 22:13:20 UTC

mkdir -p tree/sub/deeper
seq 1 30000 >tree/sub/numbers.txt
head -c 200000 /dev/urandom >tree/noise.bin
printf 'Path=App\r\nSilent\r\n' >tree/setup.txt
: >tree/sub/empty
printf '#!/bin/sh\n' >tree/sub/deeper/run.sh
chmod 755 tree/sub/deeper/run.sh
touch -d '2020-01-02 03:04:05' tree/old.txt
printf 'Path=App\r\n' >script.txt
# Many small files, which the coding threads take in batches.
mkdir -p tree/many
for i in $(seq 1 200); do seq "$i" $((i * 7 % 300 + i)) >tree/many/f$i.txt; done

variants=("default|" "store|-m store" "lz|-m lz --level 5" "ppm|-m ppm" "best-solid|-m best --solid"
          "volumes|--volume-size 100k" "comment|--comment-file $work/script.txt"
          "installer|--sfx $module --comment-file $work/script.txt")

# build RUN-FOLDER FILL-BYTE NAME OPTIONS...: the archive of tree, made in RUN-FOLDER.
build() {
    local folder=$1 fill=$2 name=$3
    shift 3
    mkdir -p "$folder" && (cd "$folder" &&
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}malloc_fill_byte=$fill:max_malloc_fill_size=268435456" \
            "$ulk" a -q "$name.ulk" "$work/tree" "$@" </dev/null >/dev/null 2>"$name.err") ||
        fail "$name in $folder: exit $?: $(head -3 "$folder/$name.err")"
}

export SOURCE_DATE_EPOCH=$epoch
for variant in "${variants[@]}"; do
    # shellcheck disable=SC2086
    build one 0 "${variant%%|*}" ${variant#*|} -j 1
done
# Every file and folder but old.txt newer than the epoch, and different now.
find tree ! -name old.txt -exec touch -d '2030-06-01 12:00:00.123456789' {} +
for variant in "${variants[@]}"; do
    # shellcheck disable=SC2086
    build two/deeper 255 "${variant%%|*}" ${variant#*|} -j 3
done
for variant in "${variants[@]}"; do
    name=${variant%%|*}
    for first in one/"$name".*ulk one/"$name".part*; do
        [ -f "$first" ] || continue
        cmp -s "$first" "two/deeper/${first#one/}" || fail "$name: ${first#one/} differs: $(cmp "$first" "two/deeper/${first#one/}")"
    done
done
[ -f one/volumes.part2.ulk ] || fail "volumes: no second volume to compare"

# The clamp: newer times became the epoch, an older one stayed.
"$ulk" l --json one/lz.ulk </dev/null >list.json 2>&1 || fail "list: exit $?"
jq -e '[.entries[] | select(.name == "tree/sub/numbers.txt" or .name == "tree/sub")
        | .mtime | startswith("2023-11-14T22:13:2")] | length == 2 and all' list.json >/dev/null ||
    fail "clamp: newer times are not the epoch: $(jq -c '[.entries[] | [.name, .mtime]]' list.json)"
jq -e '.entries[] | select(.name == "tree/old.txt") | .mtime | startswith("2020-01-02T03:04:0")' list.json >/dev/null ||
    fail "clamp: an older time was changed: $(jq -c '[.entries[] | [.name, .mtime]]' list.json)"

# A malformed value is refused before anything is written.
for bad in "" "17e8" "-5" "1700000000 " "999999999999999"; do
    SOURCE_DATE_EPOCH=$bad "$ulk" a bad.ulk tree </dev/null >bad.out 2>bad.err
    code=$?
    [ $code = 2 ] || fail "SOURCE_DATE_EPOCH='$bad': exit $code, want 2"
    grep -q "SOURCE_DATE_EPOCH must be" bad.err || fail "SOURCE_DATE_EPOCH='$bad': no message: $(cat bad.err)"
    [ -e bad.ulk ] && fail "SOURCE_DATE_EPOCH='$bad': bad.ulk was written"
    rm -f bad.ulk
done

# Without the variable the times are the files' own: touching the tree
# changes the archive, and nothing but the times.
unset SOURCE_DATE_EPOCH
build free-one 0 free
find tree ! -name old.txt -exec touch -d '2031-02-03 04:05:06' {} +
build free-two 0 free
cmp -s free-one/free.ulk free-two/free.ulk && fail "without SOURCE_DATE_EPOCH: touching the files changed nothing"
for run in free-one free-two; do
    "$ulk" l --json "$run/free.ulk" </dev/null | jq -S 'del(.entries[].mtime)' >"$run.json" ||
        fail "without SOURCE_DATE_EPOCH: cannot list $run"
done
cmp -s free-one.json free-two.json || fail "without SOURCE_DATE_EPOCH: the archives differ in more than times"
# Per touched entry: its header check, DOS time and extended time, 16 bytes at most.
touched=$(find tree ! -name old.txt | wc -l)
differing=$(cmp -l free-one/free.ulk free-two/free.ulk | wc -l)
[ "$differing" -le $((16 * touched)) ] ||
    fail "without SOURCE_DATE_EPOCH: $differing bytes differ, more than the times of $touched entries"

finish
