#!/usr/bin/env bash
# `make demo` on a machine that has never run Wine: examples/demo/run against a
# prefix that does not exist yet, without a display (the demo then starts an
# Xvfb of its own and runs the installer silently). Creating the prefix once
# left a Wine server without a display behind, which the installer joined and
# could open no dialog on. Runs for each Windows architecture (E2E_ARCH): the
# demo takes the module of WINEARCH.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
need_build "$root/build/host/ulk"
need_build "$sfx_module"
need_wine
need_tool Xvfb
on_exit 'WINEPREFIX="$work/prefix" "$(wineserver_bin)" -k 2>/dev/null'

env -u DISPLAY WINEPREFIX="$work/prefix" "$root/examples/demo/run" >"$work/demo.log" 2>&1
code=$?
if [ $code -ne 0 ] || ! grep -q "the installed tree matches" "$work/demo.log"; then
    fail "the demo with a fresh prefix ended with $code: $(tail -5 "$work/demo.log")"
fi
finish
