#!/usr/bin/env bash
# The installer as a user meets it, driven through its dialogs by the UI
# driver: the start dialog and Install, a destination typed in, Cancel in the
# middle of a large extraction (with and without TempMode), the license, a
# wrong and then a right password, a missing next volume found elsewhere, and
# every answer of the replace prompt including Rename. Screenshots of each
# dialog go to build/e2e-screens/.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/sfx.sh"
prepare_run

# The start dialog without a script: default caption, the current folder as
# destination, the descriptive text, then Install.
if begin_case install start-dialog; then
    build_installer "$work/plain.exe" "$payload" ""
    start_sfx "$work/dest" "$work/plain.exe"
    if ui -t 30000 wait "$start_caption" >/dev/null; then
        ui list "$start_caption" >"$work/controls.txt"
        for id in 1 2 101 102 103 104 105; do
            grep -q "^$id	" "$work/controls.txt" || fail "start dialog has no control $id"
        done
        [ "$(ui get "$start_caption" 101)" = "$(winpath "$work/dest")" ] ||
            fail "destination field shows $(ui get "$start_caption" 101)"
        grep -q "^1	Button	enabled	visible	.*	Install$" "$work/controls.txt" || fail "no enabled Install button"
        shot start-dialog "$start_caption" >/dev/null
        ui click "$start_caption" 1
    else
        fail "no start dialog"
    fi
    finish_sfx 60
    expect_code 0 "Install"
    same_tree "$payload" "$work/dest" "Install"
fi

# A destination typed into the field, several folders deep and not there yet.
if begin_case typed-destination start-dialog; then
    typed="$work/typed/a/b"
    start_sfx "$work" "$work/plain.exe"
    if ui -t 30000 wait "$start_caption" >/dev/null; then
        ui set "$start_caption" 101 "$(winpath "$typed")"
        ui click "$start_caption" 1
    else
        fail "no start dialog"
    fi
    finish_sfx 60
    expect_code 0 "typed destination"
    same_tree "$payload" "$typed" "typed destination"
fi

# Cancel while a 500 MB file is being written: user break (255), the partial
# file deleted. With TempMode the temporary folder goes as well.
if begin_case cancel start-dialog; then
    big="$work/big"
    mkdir -p "$big"
    printf 'first\n' >"$big/a-first.txt"
    head -c 500000000 /dev/urandom >"$big/large.bin"
    build_installer "$work/big.exe" "$big" "" --method store
    start_sfx "$work/dest-cancel" "$work/big.exe"
    if ui -t 30000 wait "$start_caption" >/dev/null; then
        ui click "$start_caption" 1
        # The press follows the status line within the same driver run: a new
        # program under Wine starts slower than a few hundred MB extract.
        ui -t 30000 press-after-text "$start_caption" 103 "large.bin" 2 ||
            fail "Cancel not pressable during extraction"
        shot cancel-during-extraction "$start_caption" >/dev/null
    else
        fail "no start dialog"
    fi
    finish_sfx 60
    expect_code 255 "Cancel"
    [ -e "$work/dest-cancel/large.bin" ] && fail "partial large.bin left ($(stat -c %s "$work/dest-cancel/large.bin") bytes)"
    cmp -s "$big/a-first.txt" "$work/dest-cancel/a-first.txt" || fail "file before the cancel missing"
fi

if begin_case cancel-tempmode start-dialog script; then
    temp_dir=$(wine_temp_dir)
    [ -d "$temp_dir" ] || fail "no temporary folder in the prefix ($temp_dir)"
    [ -d "$temp_dir" ] && rm -rf "$temp_dir"/UlkSFX*
    build_installer "$work/bigtemp.exe" "$big" "Title=Temporary
TempMode
" --method store
    # TempMode installs by itself into a new UlkSFX folder; it is watched for
    # in the background, since the Cancel follows as soon as extraction runs.
    rm -f "$work/saw-temp-folder"
    (for _ in $(seq 600); do
        ls -d "$temp_dir"/UlkSFX* >/dev/null 2>&1 && { touch "$work/saw-temp-folder"; break; }
        sleep 0.05
    done) &
    watcher=$!
    start_sfx "$work" "$work/bigtemp.exe"
    if ui -t 30000 press-after-text "Temporary" 103 "large.bin" 2; then
        wait "$watcher"
        [ -e "$work/saw-temp-folder" ] || fail "no UlkSFX folder in $temp_dir"
    else
        kill "$watcher" 2>/dev/null
        fail "TempMode did not start extracting"
    fi
    finish_sfx 60
    expect_code 255 "Cancel with TempMode"
    ls -d "$temp_dir"/UlkSFX* >/dev/null 2>&1 && fail "temporary folder left: $(ls -d "$temp_dir"/UlkSFX*)"
fi
rm -rf "$work/big" "$work/big.exe" "$work/bigtemp.exe" "$work/dest-cancel"

# The license: Decline ends the run as a user break with nothing extracted,
# Accept goes on to the start dialog.
if begin_case license start-dialog script prompts; then
    build_installer "$work/lic.exe" "$payload" "Title=Licensed
License=Terms of use
{
You may use the demo files for anything.
}
"
    for answer in 2 1; do
        start_sfx "$work/dest-lic$answer" "$work/lic.exe"
        if ui -t 30000 wait "Terms of use" >/dev/null; then
            [ $answer = 2 ] && shot license-dialog "Terms of use" >/dev/null
            ui click "Terms of use" $answer
            if [ $answer = 1 ]; then
                ui -t 20000 wait "Licensed" >/dev/null && ui click "Licensed" 1 || fail "no start dialog after Accept"
            fi
        else
            fail "no license dialog"
        fi
        finish_sfx 60
    done
    [ -e "$work/dest-lic2/readme.txt" ] && fail "Decline extracted files"
    same_tree "$payload" "$work/dest-lic1" "license accepted"
fi

# Password: a wrong one ends in a CRC error for the entry (exit code 3, no
# damaged file left); the right one in the next run extracts everything. The
# prompt comes once per run.
if begin_case password start-dialog prompts; then
    build_installer "$work/enc.exe" "$payload" "" -p 'Right one'
    for password in wrong 'Right one'; do
        dest="$work/dest-pw-${password// /}"
        start_sfx "$dest" "$work/enc.exe"
        if ui -t 30000 wait "$start_caption" >/dev/null && ui click "$start_caption" 1 &&
            ui -t 30000 wait "Enter password" >/dev/null; then
            [ "$password" = wrong ] && shot password-dialog "Enter password" >/dev/null
            ui set "Enter password" 101 "$password"
            ui click "Enter password" 1
        else
            fail "no password prompt"
        fi
        if [ "$password" = wrong ]; then
            if ui -t 30000 wait Error >/dev/null; then
                ui get "$start_caption" 103 >"$work/log.txt"
                grep -q "wrong password" "$work/log.txt" || fail "wrong password: log: $(cat "$work/log.txt")"
                ui answer Error 1 >/dev/null
                ui -t 1000 wait "Enter password" >/dev/null 2>&1 && fail "password asked twice"
                ui click "$start_caption" 1
            else
                fail "wrong password: no summary box"
            fi
        fi
        finish_sfx 60
        [ "$password" = wrong ] && expect_code 3 "wrong password"
    done
    expect_code 0 "right password"
    same_tree "$payload" "$work/dest-pw-Rightone" "right password"
    [ -e "$work/dest-pw-wrong/readme.txt" ] && fail "wrong password: damaged readme.txt left"
fi

# A set of volumes whose later parts were moved: the volume prompt names the
# part it expects; given the new place, the run completes.
if begin_case next-volume start-dialog prompts; then
    mkdir -p "$work/vols" "$work/moved"
    # The first volume holds the module and 60 KB of data.
    build_installer "$work/vols/set.exe" "$payload" "" --method store \
        --volume-size "$(($(stat -c %s "$sfx_module") / 1024 + 60))k"
    mv "$work"/vols/set.part*.ulk "$work/moved/"
    start_sfx "$work/dest-vol" "$work/vols/set.part1.exe"
    if ui -t 30000 wait "$start_caption" >/dev/null && ui click "$start_caption" 1 &&
        ui -t 30000 wait "Next volume is required" >/dev/null; then
        expected=$(ui get "Next volume is required" 101)
        case $expected in *set.part2.ulk) ;; *) fail "volume prompt names $expected" ;; esac
        shot next-volume-dialog "Next volume is required" >/dev/null
        ui set "Next volume is required" 101 "$(winpath "$work/moved/set.part2.ulk")"
        ui click "Next volume is required" 1
    else
        fail "no volume prompt"
    fi
    finish_sfx 60
    expect_code 0 "next volume"
    same_tree "$payload" "$work/dest-vol" "next volume"
fi

# The replace prompt. Three files exist with old text; each run answers the
# prompts in order and then checks what each file holds. Rename then Cancel in
# the rename box asks again for the same file; Rename with a name writes the
# new file beside the old one.
if begin_case replace start-dialog prompts; then
    three="$work/three"
    mkdir -p "$three"
    for f in a b c; do printf 'new %s\n' $f >"$three/$f.txt"; done
    build_installer "$work/three.exe" "$three" ""
    ask="Confirm file replace"
    # answers (ids, "r:NAME" for Rename with a new name, "rc" for Rename then
    # Cancel) | expected a b c (new/old) | exit code (1: nothing extracted)
    while IFS='|' read -r label answers expect code; do
        dest="$work/dest-rep-$label"
        mkdir -p "$dest"
        for f in a b c; do printf 'old %s\n' $f >"$dest/$f.txt"; done
        start_sfx "$dest" "$work/three.exe"
        ui -t 30000 wait "$start_caption" >/dev/null && ui click "$start_caption" 1 || fail "no start dialog"
        for answer in $answers; do
            ui -t 30000 wait "$ask" >/dev/null || { fail "$label: no replace prompt for answer $answer"; break; }
            [ "$label" = yes-no-rename ] && [ "$answer" = 108 ] && shot replace-dialog "$ask" >/dev/null
            case $answer in
                r:*)
                    ui click "$ask" 110
                    ui -t 20000 wait Rename >/dev/null || { fail "$label: no rename box"; break; }
                    shot rename-dialog Rename >/dev/null
                    [ "$(ui get Rename 101)" = "$(ui get Rename 102)" ] || fail "$label: rename fields differ"
                    ui set Rename 102 "${answer#r:}"
                    ui click Rename 1
                    ;;
                rc)
                    ui click "$ask" 110
                    ui -t 20000 wait Rename >/dev/null && ui click Rename 2 || fail "$label: no rename box"
                    ;;
                *) ui click "$ask" "$answer" ;;
            esac
            ui -t 10000 wait-gone Rename || true
        done
        # Cancel in the prompt stops the run; the dialog stays with Close.
        if [ "$code" = 255 ]; then
            ui -t 20000 wait-text "$start_caption" 1 Close && ui click "$start_caption" 1 ||
                fail "$label: no Close button after the cancel"
        fi
        finish_sfx 60
        expect_code "$code" "replace $label"
        read -r ea eb ec <<<"$expect"
        for pair in "a:$ea" "b:$eb" "c:$ec"; do
            f=${pair%%:*}
            want="${pair#*:} $f"
            [ "$(cat "$dest/$f.txt")" = "$want" ] || fail "replace $label: $f.txt holds $(cat "$dest/$f.txt"), want $want"
        done
    done <<'EOF'
yes-no-rename|108 109 rc r:c-renamed.txt|new old old|0
yes-to-all|111|new new new|0
no-to-all|112|old old old|1
cancel|108 113|new old old|255
EOF
    [ "$(cat "$work/dest-rep-yes-no-rename/c-renamed.txt" 2>/dev/null)" = "new c" ] || fail "renamed file missing"
fi

finish
