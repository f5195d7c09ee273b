#!/usr/bin/env bash
# The message layer and the HTML view's fallback on real windows: test_ui.exe
# under Wine on a private Xvfb display, then screenshots of a translated, a
# scaled and a right-to-left dialog (build/<arch>/screenshots/). The Wine prefix
# is created without the browser engine and the .NET runtime, so nothing ever
# waits for a download; the view's plain-text fallback is what runs here.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
testui=${TEST_UI:-$winbuild/test_ui.exe}
shots="$winbuild/screenshots"
need_build "$testui" "$e2e_arch"
need_wine
# Let Wine's desktop leave the display before the display goes.
on_exit 'timeout 30 "$(wineserver_bin)" -w 2>/dev/null'
start_xvfb

# A first start creates the prefix without a display; let that session end
# so that the next one opens its desktop on this display.
"$winerun" cmd /c exit 0 >/dev/null 2>&1
"$(wineserver_bin)" -w 2>/dev/null

"$winerun" "$testui" || fail "test_ui.exe"

mkdir -p "$shots"
winwork=$("$winerun" winepath -w "$work" 2>/dev/null | tr -d '\r')
for mode in translated scaled rtl; do
    rm -f "$work/ready" "$work/done"
    "$winerun" "$testui" --show "$mode" "$winwork" &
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

finish
