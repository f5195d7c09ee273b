#!/usr/bin/env bash
# The progress bar of ulk a: drawn on a terminal (a pseudo-terminal made by
# script(1)), gone from the screen at the end, absent from piped output and
# with -q.
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
need_build "$ulk"
need_tool script
cd "$work" || exit 1

mkdir -p tree/sub
head -c 3000000 /dev/urandom >tree/big.bin
seq 1 20000 >tree/sub/numbers.txt
: >tree/sub/empty

# On a terminal: the bar with its share, lines above it, the archive sound.
COLUMNS=100 script -qec "'$ulk' a '$work/tty.ulk' tree" /dev/null >tty.out 2>&1 </dev/null ||
    fail "on a terminal: exit $?: $(tr '\r' '\n' <tty.out | tail -3)"
tr '\r' '\n' <tty.out >tty.lines
grep -Eq '^ *[0-9]+% \[[#.]+\] .* files .* left' tty.lines || fail "on a terminal: no bar: $(head -c 300 tty.out)"
grep -Eq '^ *[1-9][0-9]*% \[#+\.*\] .*/3 files' tty.lines || fail "on a terminal: the bar never moved"
grep -q '^Adding tree/big.bin' tty.lines || fail "on a terminal: no Adding line of its own"
# Nothing wider than the terminal, and the last thing on the screen is no bar.
awk 'length($0) > 99 { bad = 1 } END { exit bad }' tty.lines || fail "on a terminal: a line wider than COLUMNS"
[[ $(tail -c 1 tty.out) == $'\r' && $(tail -1 tty.lines) =~ ^\ {20,}$ ]] ||
    fail "on a terminal: the bar was left on the screen"
"$ulk" t -q tty.ulk </dev/null >/dev/null 2>&1 || fail "on a terminal: the archive does not test clean"

# Quiet on a terminal: no bar, no lines.
script -qec "'$ulk' a -q '$work/quiet.ulk' tree" /dev/null >quiet.out 2>&1 </dev/null || fail "quiet: exit $?"
grep -q '%' quiet.out && fail "quiet: a bar was drawn: $(head -c 200 quiet.out)"

# Piped: the same lines, no carriage return anywhere.
"$ulk" a "$work/piped.ulk" tree </dev/null >piped.out 2>piped.err || fail "piped: exit $?"
grep -q $'\r' piped.out piped.err && fail "piped: a carriage return in the output"
grep -q '^Adding tree/big.bin$' piped.out || fail "piped: no Adding line"
cmp -s <(grep '^Adding' piped.out) <(grep '^Adding' tty.lines) || fail "piped: other lines than on the terminal"

finish
