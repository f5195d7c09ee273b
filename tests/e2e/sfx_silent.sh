#!/usr/bin/env bash
# The installer without anyone pressing a button: the /s switch, the script's
# Silent values, Overwrite with files already present, Path with environment
# variables, relative and Program Files forms, and a destination remembered in
# the registry by SavePath. Each case builds an installer with `ulk a --sfx`,
# runs the module (E2E_ARCH) under Wine and checks the extracted tree (bytes,
# times, the read-only attribute) and the exit code.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/sfx.sh"
prepare_run
caption="Silent test"

# /s, and the same switch after a quoted program path in upper case with a minus.
if begin_case switch-s start-dialog && build_installer "$work/plain.exe" "$payload" ""; then
    for switch in /s -S; do
        dest="$work/dest-${switch:1}"
        run_sfx "$dest" "$work/plain.exe" "$switch"
        expect_code 0 "$switch"
        same_tree "$payload" "$dest" "$switch"
        read_only "$dest/docs/locked.txt" || fail "$switch: locked.txt lost its read-only attribute"
    done
fi

if begin_case silent-1 start-dialog script; then
    build_installer "$work/s1.exe" "$payload" "Title=$caption
Path=$(winpath "$work/dest-1")
Silent=1
" && run_sfx "$work" "$work/s1.exe"
    expect_code 0 "Silent=1"
    same_tree "$payload" "$work/dest-1" "Silent=1"
fi

# Silent=2 shows the dialog with the destination locked and installs by
# itself; 3 to 9 do the same with the field editable until Install. A file
# already in the destination holds the run at the replace prompt, so that the
# driver can look at the dialog while it waits.
if begin_case silent-2-3 start-dialog script prompts; then
    for mode in 2 3; do
        dest="$work/dest-$mode"
        mkdir -p "$dest"
        printf 'old\n' >"$dest/readme.txt"
        build_installer "$work/s$mode.exe" "$payload" "Title=$caption
Path=$(winpath "$dest")
Silent=$mode
" || continue
        start_sfx "$work" "$work/s$mode.exe"
        if ui -t 30000 wait "Confirm file replace" >/dev/null; then
            ui -t 2000 wait "$caption" >/dev/null || fail "Silent=$mode: the start dialog is not visible"
            [ "$(ui enabled "$caption" 101)" = 0 ] || fail "Silent=$mode: destination field enabled while installing"
            [ "$(ui enabled "$caption" 1)" = 0 ] || fail "Silent=$mode: Install enabled while installing"
            shot "silent-$mode" >/dev/null
            ui click "Confirm file replace" 108
        else
            fail "Silent=$mode: did not start installing by itself"
        fi
        finish_sfx 60
        expect_code 0 "Silent=$mode"
        same_tree "$payload" "$dest" "Silent=$mode"
    done
fi

# Overwrite against a destination that already holds older copies, one of
# them read-only: value, the file that must hold the new text, the one that
# must keep the old text.
if begin_case overwrite start-dialog script; then
    while IFS='|' read -r value replaced; do
        dest="$work/dest-ow$value"
        mkdir -p "$dest/docs"
        printf 'old\n' >"$dest/readme.txt"
        printf 'old\n' >"$dest/docs/locked.txt"
        chmod a-w "$dest/docs/locked.txt"
        build_installer "$work/ow.exe" "$payload" "Overwrite=$value
" || continue
        run_sfx "$dest" "$work/ow.exe" /s
        expect_code 0 "Overwrite=$value"
        for f in readme.txt docs/locked.txt; do
            if [ "$replaced" = yes ]; then
                cmp -s "$payload/$f" "$dest/$f" || fail "Overwrite=$value: $f not replaced"
            else
                [ "$(cat "$dest/$f")" = old ] || fail "Overwrite=$value: $f replaced"
            fi
        done
        cmp -s "$payload/docs/counting.txt" "$dest/docs/counting.txt" || fail "Overwrite=$value: new file missing"
    done <<'EOF'
1|yes
|yes
2|no
EOF
fi

# Path forms: an environment variable, a folder relative to the current one,
# a quoted absolute folder, and a bare name under Program Files.
if begin_case path-forms start-dialog script; then
    export SFX_E2E_BASE
    SFX_E2E_BASE=$(winpath "$work")
    program_files="$WINEPREFIX/drive_c/Program Files"
    while IFS='|' read -r label path where; do
        build_installer "$work/path.exe" "$payload" "Path=$path
Silent=1
" || continue
        mkdir -p "$work/cwd"
        run_sfx "$work/cwd" "$work/path.exe"
        expect_code 0 "Path $label"
        where=${where//@work/$work}
        where=${where//@pf/$program_files}
        same_tree "$payload" "$where" "Path $label"
        rm -rf "$where"
    done <<EOF
env|%SFX_E2E_BASE%\\from-env|@work/from-env
relative|.\\rel\\sub|@work/cwd/rel/sub
quoted|"$(winpath "$work/quoted dest")"|@work/quoted dest
programfiles|Zorvex E2E Test|@pf/Zorvex E2E Test
EOF
fi

# SavePath: the destination entered in the first run is stored under a value
# named after the script's Path (":", "\" and "/" become "%") and offered by
# the second run, which lists both folders in the drop-down.
if begin_case savepath start-dialog script; then
    key='HKCU\Software\Zorvex SFX'
    "$winerun" reg delete "$key" /f >/dev/null 2>&1
    default=$(winpath "$work/default")
    chosen=$(winpath "$work/chosen")
    build_installer "$work/save.exe" "$payload" "Title=$caption
Path=$default
SavePath
" || true
    start_sfx "$work" "$work/save.exe"
    if ui -t 20000 wait "$caption" >/dev/null; then
        [ "$(ui get "$caption" 101)" = "$default" ] || fail "first run offers $(ui get "$caption" 101)"
        ui set "$caption" 101 "$chosen" && ui click "$caption" 1
    else
        fail "first run: no dialog"
    fi
    finish_sfx 60
    expect_code 0 "SavePath first run"
    same_tree "$payload" "$work/chosen" "SavePath first run"
    name=${default//[:\\\/]/%}
    "$winerun" reg query "$key" /v "$name" 2>/dev/null | tr -d '\r' >"$work/reg.txt"
    grep -qF "$chosen" "$work/reg.txt" || fail "registry value $name: $(cat "$work/reg.txt")"

    start_sfx "$work" "$work/save.exe"
    if ui -t 20000 wait "$caption" >/dev/null; then
        [ "$(ui get "$caption" 101)" = "$chosen" ] || fail "second run offers $(ui get "$caption" 101)"
        items=$(ui items "$caption" 101)
        grep -qxF "$default" <<<"$items" && grep -qxF "$chosen" <<<"$items" ||
            fail "second run lists: $items"
        shot savepath-second-run "$caption" >/dev/null
        ui click "$caption" 2
    else
        fail "second run: no dialog"
    fi
    finish_sfx 60
    "$winerun" reg delete "$key" /f >/dev/null 2>&1
fi

finish
