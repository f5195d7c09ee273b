#!/usr/bin/env bash
# The message layer and the HTML view's fallback on real windows: test_ui.exe
# under Wine on a private Xvfb display, then screenshots of a translated, a
# scaled and a right-to-left dialog (build/win64/screenshots/). The Wine prefix
# is created without the browser engine and the .NET runtime, so nothing ever
# waits for a download; the view's plain-text fallback is what runs here.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
testui=${TEST_UI:-$root/build/win64/test_ui.exe}
shots="$root/build/win64/screenshots"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
[ -f "$testui" ] || { echo "SKIP: $testui missing (make win64)"; exit 77; }
command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }

work=$(mktemp -d /tmp/ulk-e2e-ui.XXXXXX)
xvfb_pid=
cleanup() {
    # Let Wine's desktop leave the display before the display goes.
    WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}" timeout 30 wineserver -w 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A first start creates the prefix without a display; let that session end
# so that the next one opens its desktop on this display.
"$root/scripts/wine-run" cmd /c exit 0 >/dev/null 2>&1
WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}" wineserver -w 2>/dev/null

"$root/scripts/wine-run" "$testui" || fail "test_ui.exe"

mkdir -p "$shots"
winwork=$("$root/scripts/wine-run" winepath -w "$work" 2>/dev/null | tr -d '\r')
for mode in translated scaled rtl; do
    rm -f "$work/ready" "$work/done"
    "$root/scripts/wine-run" "$testui" --show "$mode" "$winwork" &
    pid=$!
    for _ in $(seq 300); do [ -e "$work/ready" ] && break; sleep 0.1; done
    if [ -e "$work/ready" ]; then
        sleep 0.5
        if command -v import >/dev/null; then
            import -window root "$shots/dialog-$mode.png" && echo "screenshot: $shots/dialog-$mode.png ($(cat "$work/ready"))"
        fi
    else
        fail "$mode dialog did not appear"
    fi
    touch "$work/done"
    wait "$pid" || fail "$mode dialog run"
done

[ "$failures" = 0 ] && echo "messages ui: all passed"
exit $((failures > 0))
