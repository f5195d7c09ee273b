#!/usr/bin/env bash
# Installers Windows can manage: an installer with an AppId writes its
# uninstall entry and its uninstaller; Wine's own `uninstaller --list` (a
# client nobody here wrote) lists it, the entry's QuietUninstallString (and
# `uninstaller --remove` with the question answered) removes every installed
# file, the shortcut and the entry, keeps a file made after the install and
# leaves no uninstaller behind. v1 then v2 leave one entry with v2's version
# and one uninstall removes both versions' files; /D= chooses the folder and
# /LOG= holds the lines and the exit code. A file held open during a silent
# uninstall is left to the next restart and the exit code says so.
#
# Wine runs every program as an administrator, so these installs are all
# per-machine (HKLM); the per-user entry (HKCU) is tested on Linux.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/sfx.sh"
prepare_run

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvex.Demo'
identity="AppId=Zorvex.Demo
AppName=Zorvex Demo
AppPublisher=Zorvex
Silent=1
Shortcut=D,readme.txt,Zorvex Demo,,Demo readme
"

# entry_value NAME [KEY]: a value of the entry as reg shows it ("" when none).
entry_value() {
    "$winerun" reg query "${2:-$uninstall_key}" /v "$1" /reg:64 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# run_command_line DIR LINE: runs a command line as the registry holds it
# (a quoted program, then its switches) and waits for it.
run_command_line() {
    local dir=$1 line=$2 program rest
    program=${line#\"}
    program=${program%%\"*}
    rest=${line#\""$program"\"}
    # shellcheck disable=SC2086
    run_sfx "$dir" "$program" $rest
}

# gone_within SECONDS PATH: true once PATH has gone (the uninstaller's own
# file goes through its copy, a moment after the uninstaller ended).
gone_within() {
    local i
    for i in $(seq $(($1 * 10))); do
        [ -e "$2" ] || return 0
        sleep 0.1
    done
    return 1
}

desktop=""
shortcut_file() {
    [ -n "$desktop" ] || desktop=$("$winerun" winepath -u "$("$winerun" cmd /c echo %USERPROFILE% | tr -d '\r')\\Desktop" 2>/dev/null | tr -d '\r')
    echo "$desktop/Zorvex Demo/Demo readme.lnk"
}

if begin_case install-list-remove script; then
    dest="$work/Demo App"
    build_installer "$work/demo1.exe" "$payload" "${identity}AppVersion=1.0
" && run_sfx "$work" "$work/demo1.exe" /S "/D=$(winpath "$dest")" "/LOG=$(winpath "$work/install.log")"
    expect_code 0 "install"
    for f in readme.txt docs/counting.txt uninstall.exe uninstall.rec; do
        [ -f "$dest/$f" ] || fail "install: $f missing in the /D= folder"
    done
    grep -q $'^Exit code: 0\r$' "$work/install.log" 2>/dev/null || fail "install log: $(tail -2 "$work/install.log" 2>&1)"
    grep -q 'Extracting readme.txt' "$work/install.log" || fail "install log lacks the lines"
    [ -f "$(shortcut_file)" ] || fail "install: no shortcut $(shortcut_file)"
    listed=$("$winerun" uninstaller --list 2>/dev/null | tr -d '\r')
    grep -q 'Zorvex Demo' <<<"$listed" || fail "uninstaller --list: $listed"
    [ "$(entry_value DisplayVersion)" = 1.0 ] || fail "DisplayVersion $(entry_value DisplayVersion)"
    [ "$(entry_value Publisher)" = Zorvex ] || fail "Publisher $(entry_value Publisher)"

    printf 'mine\n' >"$dest/notes.txt"
    quiet=$(entry_value QuietUninstallString)
    run_command_line "$work" "$quiet"
    expect_code 0 "quiet uninstall"
    [ -f "$dest/notes.txt" ] || fail "uninstall removed the user's file"
    [ -e "$dest/readme.txt" ] && fail "uninstall left readme.txt"
    [ -e "$dest/docs" ] && fail "uninstall left the docs folder"
    [ -e "$dest/uninstall.rec" ] && fail "uninstall left its record"
    gone_within 15 "$dest/uninstall.exe" || fail "the uninstaller stayed"
    [ -e "$(shortcut_file)" ] && fail "uninstall left the shortcut"
    "$winerun" reg query "$uninstall_key" /reg:64 >/dev/null 2>&1 && fail "uninstall left the entry"
fi

# v1 then v2 (into the folder v1 chose): one entry, v2's version, and one
# uninstall started by Wine's uninstaller removes both versions' files and
# the folder, the uninstaller included.
if begin_case upgrade script; then
    dest="$work/upgraded"
    mkdir -p "$work/v2"
    printf 'two\n' >"$work/v2/readme.txt"
    printf 'new\n' >"$work/v2/new.txt"
    build_installer "$work/demo1.exe" "$payload" "${identity}AppVersion=1.0
" && run_sfx "$work" "$work/demo1.exe" /S "/D=$(winpath "$dest")"
    build_installer "$work/demo2.exe" "$work/v2" "${identity}AppVersion=2.0
Overwrite=1
" && run_sfx "$work" "$work/demo2.exe" /S
    expect_code 0 "v2 over v1"
    [ "$(cat "$dest/readme.txt" 2>/dev/null)" = two ] || fail "v2 did not go into v1's folder"
    [ "$(entry_value DisplayVersion)" = 2.0 ] || fail "after v2: DisplayVersion $(entry_value DisplayVersion)"
    [ "$("$winerun" uninstaller --list 2>/dev/null | grep -c 'Zorvex Demo')" = 1 ] || fail "not one entry"

    start_sfx "$work" uninstaller --remove Zorvex.Demo
    if ui -t 20000 wait "Uninstall Zorvex Demo" >/dev/null; then
        shot managed-uninstall-question >/dev/null
        ui click "Uninstall Zorvex Demo" 6
    else
        fail "uninstaller --remove: no question"
    fi
    finish_sfx 60
    gone_within 15 "$dest" || fail "after the uninstall: $(cd "$dest" && find . | head -5)"
fi

# A file held open cannot go: the silent uninstall leaves it to the next
# restart and ends with 1. A running program holds its own file: a copy of
# the module, listed in the record and started from there, waits at its
# dialog (it finds no record beside it) while the uninstall runs.
if begin_case held-file script; then
    dest="$work/held"
    build_installer "$work/demo1.exe" "$payload" "${identity}AppVersion=1.0
" && run_sfx "$work" "$work/demo1.exe" /S "/D=$(winpath "$dest")"
    cp "$dest/uninstall.exe" "$work/holder.exe"
    cp "$work/holder.exe" "$dest/docs/holder.exe"
    printf 'file\t%s\t00000000\tdocs\\holder.exe\n' "$(stat -c %s "$dest/docs/holder.exe")" >"$work/line"
    count=$(grep -c . "$dest/uninstall.rec")
    { grep -v '^end' "$dest/uninstall.rec"; cat "$work/line"; printf 'end\t%d\n' "$count"; } >"$work/rec" &&
        cp "$work/rec" "$dest/uninstall.rec"
    start_sfx "$work" "$dest/docs/holder.exe" /UNINSTALL
    holder=$sfx_pid
    ui -t 20000 wait "$start_caption" >/dev/null || fail "the holder did not start"
    sfx_pid=""
    run_sfx "$work" "$dest/uninstall.exe" /UNINSTALL /S "/LOG=$(winpath "$work/uninstall.log")"
    expect_code 1 "held file"
    grep -q 'holder.exe will be removed at the next restart' "$work/uninstall.log" ||
        fail "uninstall log: $(cat "$work/uninstall.log")"
    sfx_pid=$holder
    ui click "$start_caption" 1
    finish_sfx 30
fi

# make windows-installer: our own distribution installs, its ulk.exe runs
# from where it went, and its uninstall leaves nothing. The 32-bit pass runs
# the setup that ships (i686 module and ulk.exe), the 64-bit pass its twin.
if [ ! -f "$root/build/$e2e_arch/ulk.exe" ]; then
    skip_case windows-installer "build/$e2e_arch/ulk.exe not built (make $e2e_arch)"
elif begin_case windows-installer; then
    if setup=$(SETUP_MODULE=$e2e_arch "$root/scripts/windows-installer" 2>"$work/wi.err"); then
        dest="$work/Zorvex SFX"
        run_sfx "$work" "$setup" /S "/D=$(winpath "$dest")"
        expect_code 0 "windows-installer"
        for f in ulk.exe modules/ulksfx.exe modules/ulksfx64.exe README.txt copyright.txt; do
            [ -f "$dest/$f" ] || fail "windows-installer: $f missing"
        done
        version=$("$winerun" "$dest/ulk.exe" --version 2>/dev/null | tr -d '\r' | head -1)
        grep -q '[0-9]\.[0-9]' <<<"$version" || fail "installed ulk.exe --version: $version"
        key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvex.SFX'
        "$winerun" uninstaller --list 2>/dev/null | grep -q 'Zorvex SFX' || fail "windows-installer: not listed"
        run_command_line "$work" "$(entry_value QuietUninstallString "$key")"
        expect_code 0 "windows-installer uninstall"
        gone_within 15 "$dest" || fail "windows-installer: left $(cd "$dest" && find . | head -3)"
    else
        fail "scripts/windows-installer: $(cat "$work/wi.err")"
    fi
fi

finish
