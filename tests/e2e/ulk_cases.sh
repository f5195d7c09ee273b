#!/usr/bin/env bash
# ulk as a user meets it, one table of cases: each runs the built binary with
# stdin not a terminal and checks its exit code, its stdout and its stderr.
# Patterns are extended regular expressions that must match some line; a
# pattern starting with "!" must match no line, and "-" means "empty".
# A few checks after the table look at what a case left on disk.
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
need_build "$ulk"
cd "$work" || exit 1

# The input: a script with its executable bit, a read-only file, a folder
# with its own mode and an old time, and a file that is no archive.
mkdir -p tree/sub
printf 'hello\n' >tree/a.txt
printf '#!/bin/sh\necho run\n' >tree/sub/run.sh
chmod 755 tree/sub/run.sh
seq 1 3000 >tree/sub/ro.txt
chmod 444 tree/sub/ro.txt
chmod 750 tree/sub
touch -d '2020-01-02 03:04:06' tree/sub tree
printf 'just text\n' >junk.txt
"$ulk" a -q p.ulk tree </dev/null >/dev/null 2>&1 || fail "setup: ulk a p.ulk"
"$ulk" a -q s.ulk tree --solid </dev/null >/dev/null 2>&1 || fail "setup: ulk a s.ulk"
# A stored copy whose ro.txt data is overwritten in the middle.
"$ulk" a -q damaged.ulk tree -m store </dev/null >/dev/null 2>&1 || fail "setup: ulk a damaged.ulk"
ln -s nowhere gone
offset=$(grep -abo '2999' damaged.ulk | head -1 | cut -d: -f1)
printf 'XXXX' | dd of=damaged.ulk bs=1 seek="${offset:-0}" conv=notrunc 2>/dev/null

matches() {  # output-file pattern
    local file=$1 pattern=$2
    case $pattern in
    "") return 0 ;;
    -) [ ! -s "$file" ] ;;
    !*) ! grep -Eq -- "${pattern#!}" "$file" ;;
    *) grep -Eq -- "$pattern" "$file" ;;
    esac
}

# label, exit code, stdout pattern, stderr pattern, then the arguments.
check() {
    local label=$1 want=$2 out=$3 err=$4
    shift 4
    "$ulk" "$@" </dev/null >out.txt 2>err.txt
    local got=$?
    [ "$got" = "$want" ] || fail "$label: exit $got, want $want ($(head -3 err.txt))"
    matches out.txt "$out" || fail "$label: stdout does not match '$out': $(head -5 out.txt)"
    matches err.txt "$err" || fail "$label: stderr does not match '$err': $(head -5 err.txt)"
}

while IFS='|' read -r label code out err args; do
    [ -z "$label" ] && continue
    case $label in \#*) continue ;; esac
    # shellcheck disable=SC2086
    eval "set -- $args"
    check "$label" "$code" "$out" "$err" "$@"
done <<'EOF'
# The version, with the commit when built from git.
version|0|^ulk [0-9]+\.[0-9]+\.[0-9]+( \(commit [0-9a-f]+(-dirty)?\))?$|-|--version
# Opening: the file named with the system's reason; no archive is fatal.
not an archive, x|2|0 files, 0 bytes extracted, 1 error|^junk.txt: The archive is either in unknown format or damaged$|x junk.txt -C made
not an archive, t|2||^junk.txt: The archive is either in unknown format or damaged$|t junk.txt
not an archive, l|2|-|^junk.txt: The archive is either in unknown format or damaged$|l junk.txt
no such file|6||^Cannot open absent.ulk: No such file or directory$|t absent.ulk
a folder|6||^Cannot open tree: Is a directory$|x tree -C made
# Testing and extracting: a line per entry, one summary line, -q keeps only the summary.
test|0|^Testing tree/sub/run.sh$|-|t p.ulk
test summary|0|^All OK: 3 files, [0-9]+ bytes tested$|-|t p.ulk
test quietly|0|!Testing|-|t -q p.ulk
test quietly, summary|0|^All OK: 3 files|-|t p.ulk --quiet
extract|0|^Extracting tree/a.txt$|-|x p.ulk -C out
extract summary|0|^All OK: 3 files, [0-9]+ bytes extracted$|-|x s.ulk -C sout
# Existing files without a terminal: kept, said, counted.
kept by default|0|^tree/a.txt: skipped, exists$|-|x p.ulk -C out
kept by default, summary|0|^All OK: 0 files, 0 bytes extracted, 3 existing files kept$|-|x p.ulk -C out
kept with never|0|^tree/sub/run.sh: skipped, exists$|-|x p.ulk -C out --overwrite=never
no Extracting line for a kept file|0|!^Extracting tree/a.txt$|-|x p.ulk -C out
replaced with always|0|^All OK: 3 files|-|x p.ulk -C out --overwrite=always
# Damage: the module's message and code, the summary counts the error.
damaged, t|3|^2 files, [0-9]+ bytes tested, 1 error$|^CRC failed in tree/sub/ro.txt$|t damaged.ulk
damaged, x|3|^2 files, [0-9]+ bytes extracted, 1 error$|^CRC failed in tree/sub/ro.txt$|x damaged.ulk -C dout
# Listing: modes, methods by name and level, solid runs, totals.
list modes|0|^-rwxr-xr-x +[0-9]+ +[0-9]+ .* tree/sub/run.sh$|-|l p.ulk
list folder mode|0|^drwxr-x--- .* tree/sub$|-|l p.ulk
list method|0|normal:3 .* tree/sub/ro.txt$|-|l p.ulk
list totals|0|^ +[0-9]+ +[0-9]+  3 files, 2 folders$|-|l p.ulk
list solid run, first file|0|^-rw-r--r-- +[0-9]+ +[0-9]+ .* \.\.\.\.  tree/a.txt$|-|l s.ulk
list json raw|0|"attributes": 33261,|-|l p.ulk --json
list json host|0|"host": "unix"|-|l p.ulk --json
# Creating: a missing input is left out, said at the end, exit 6.
missing input|6|^Adding tree/a.txt$|^ulk: m.ulk was written without 1 input that could not be read: nothere$|a m.ulk tree nothere
missing input, reason|6||^Cannot open nothere: No such file or directory$|a m2.ulk nothere tree
nothing to add|6||^ulk: n.ulk was not written$|a n.ulk nothere
# An input that opens but cannot be read, and one that vanished (a dangling
# link): the same with several coders as with one.
unreadable input, -j 2|6|^Adding tree/a.txt$|^ulk: j2.ulk was written without 2 inputs that could not be read: gone, /proc/self/mem$|a j2.ulk tree gone /proc/self/mem -j 2
unreadable input, reason|6||^Read error in the file /proc/self/mem$|a j1.ulk tree gone /proc/self/mem -j 1
# Help: every ARCHIVE is described, the default for existing files is stated.
help t|0|ARCHIVE .*Archive, self-extractor or first volume|-|t --help
help x|0|ARCHIVE .*Archive, self-extractor or first volume|-|x --help
help x overwrite|0|default: ask on a terminal|-|x --help
help a|0|ARCHIVE .*Archive to create|-|a --help
help exit codes|0|2 fatal \(bad usage, not an archive|-|--help
EOF
# In a solid run only the first file shows a packed size (the run's).
"$ulk" l s.ulk </dev/null | grep -Eq '^-r--r--r-- +[0-9]+ {15}[0-9]{4}-.* \.\.S\.  tree/sub/ro.txt$' ||
    fail "list solid run: the packed column of a following entry is not empty"

# What the cases left on disk.
[ -e made ] && fail "not an archive: the -C folder was created"
[ -f m.ulk ] && "$ulk" t m.ulk </dev/null >/dev/null 2>&1 || fail "missing input: m.ulk does not test clean"
[ -e n.ulk ] && fail "nothing to add: n.ulk exists"
for archive in j1.ulk j2.ulk; do
    "$ulk" t "$archive" </dev/null 2>/dev/null | grep -q '^All OK: 3 files' || fail "unreadable input: $archive"
done
for tree in out/tree sout/tree; do
    [ "$(stat -c %a "$tree/sub/run.sh")" = 755 ] || fail "$tree: run.sh mode $(stat -c %a "$tree/sub/run.sh")"
    [ "$(stat -c %a "$tree/sub/ro.txt")" = 444 ] || fail "$tree: ro.txt mode $(stat -c %a "$tree/sub/ro.txt")"
    [ "$(stat -c %a "$tree/sub")" = 750 ] || fail "$tree: sub mode $(stat -c %a "$tree/sub")"
    # Folder times are set after their contents: the stored time survives.
    [ "$(stat -c %Y "$tree/sub")" = "$(stat -c %Y tree/sub)" ] || fail "$tree: sub has the extraction time"
    [ "$(stat -c %Y "$tree")" = "$(stat -c %Y tree)" ] || fail "$tree: tree has the extraction time"
done
[ -e dout/tree/sub/ro.txt ] && fail "damaged: the broken file was kept"

finish
