#!/usr/bin/env bash
# `make demo` on a machine that has never run Wine: examples/demo/run against a
# prefix that does not exist yet, without a display (the demo then starts an
# Xvfb of its own and runs the installer silently). Creating the prefix once
# left a Wine server without a display behind, which the installer joined and
# could open no dialog on. Exit 77: skipped.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
for f in "$root/build/host/ulk" "$root/build/win64/ulksfx.exe"; do
    [ -f "$f" ] || { echo "demo_fresh_prefix: missing $f (run make host win64)"; exit 1; }
done
command -v Xvfb >/dev/null || { echo "demo_fresh_prefix: skipped, no Xvfb"; exit 77; }
work=$(mktemp -d /tmp/demo-fresh-prefix.XXXXXX)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
cleanup() {
    WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

env -u DISPLAY WINEPREFIX="$work/prefix" "$root/examples/demo/run" >"$work/demo.log" 2>&1
code=$?
if [ $code -ne 0 ] || ! grep -q "the installed tree matches" "$work/demo.log"; then
    echo "FAIL: the demo with a fresh prefix ended with $code:"
    tail -5 "$work/demo.log"
    exit 1
fi
echo "demo_fresh_prefix: the demo passed on its first run with a new prefix"
