#!/usr/bin/env bash
# The installer facing a hostile neighbourhood: libraries planted beside it
# under the names it loads, links inside the destination that Delete must
# remove as links without touching what they lead to, a link planted at the
# TempMode folder's name while the dialog is open, and an installer started
# from inside another's temporary folder that ends before Install. Wine shows
# a Unix link to a folder as a reparse point, which is what the links here
# are; it cannot make links to files that look like links to the program.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/sfx.sh"
prepare_run
planted_library=${PLANTED_LIBRARY:-$winbuild/planted_library.dll}
planted_program=${PLANTED_PROGRAM:-$winbuild/planted_program.exe}
args_probe=${ARGS_PROBE:-$winbuild/args_probe.exe}
security_probe=${SECURITY_PROBE:-$winbuild/security_probe.exe}
for tool in "$planted_library" "$planted_program" "$args_probe" "$security_probe"; do need_build "$tool" "$e2e_arch"; done

# wait_for FILE SECONDS: true once FILE has content (a Setup program that the
# installer does not wait for may still be writing it when the installer ends).
wait_for() {
    local i
    for i in $(seq $(($2 * 10))); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# Downloads folder: the installer, a copy of the planted library under each
# name the module loads by hand, and the installer started from there (its
# current directory is the same folder). Wine is told to prefer a native
# library found on the search path, as Windows does for these names.
if begin_case dll-planting; then
    downloads="$work/downloads"
    mkdir -p "$downloads"
    names="riched20 riched32"
    for name in $names; do cp "$planted_library" "$downloads/$name.dll"; done
    build_installer "$downloads/setup.exe" "$payload" "Path=$(winpath "$work/dest-planted")
Silent=1
" && {
        saved_overrides=$WINEDLLOVERRIDES
        export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;riched20,riched32=n,b"
        run_sfx "$downloads" "$downloads/setup.exe"
        export WINEDLLOVERRIDES=$saved_overrides
        expect_code 0 "planted libraries"
        same_tree "$payload" "$work/dest-planted" "planted libraries"
        for name in $names; do
            [ -e "$downloads/$name.dll.loaded" ] && fail "the planted $name.dll was loaded"
        done
    }
fi

# Setup programs named without a path: the archive's own install.exe in the
# destination, the system's cmd.exe; never the programs of those names
# planted beside the installer, in the folder it was downloaded to and
# started from.
if begin_case planted-setup; then
    downloads="$work/downloads-setup"
    mkdir -p "$downloads" "$work/setup-payload"
    cp "$args_probe" "$work/setup-payload/install.exe"
    for name in install cmd; do cp "$planted_program" "$downloads/$name.exe"; done
    dest="$work/dest-setup"
    build_installer "$downloads/setup.exe" "$work/setup-payload" "Path=$(winpath "$dest")
Silent=1
Setup=install one
Setup=cmd /c echo from-cmd>cmd.txt
" && {
        run_sfx "$downloads" "$downloads/setup.exe"
        expect_code 0 "planted Setup programs"
        wait_for "$dest/args.txt" 30 && [ "$(tr -d '\r' <"$dest/args.txt")" = one ] ||
            fail "the archive's install.exe did not run with its argument"
        wait_for "$dest/cmd.txt" 30 && grep -q from-cmd "$dest/cmd.txt" ||
            fail "the system's cmd.exe did not run in the destination"
        for name in install cmd; do
            [ -e "$downloads/$name.exe.ran" ] && fail "the $name.exe planted beside the installer ran"
        done
    }
fi

# The elevated TempMode folder is created with the descriptor that lets in
# only the administrators and SYSTEM (its bytes are checked on Linux): Wine
# takes the call but keeps no access lists, so here the run must succeed, its
# Setup program, started in the folder, must be able to read the folder's
# descriptor back, and the folder must go afterwards.
if begin_case temp-admin-only; then
    mkdir -p "$work/probe-payload"
    cp "$security_probe" "$work/probe-payload/security_probe.exe"
    build_installer "$work/tempsd.exe" "$work/probe-payload" "TempMode
Silent=1
Setup=security_probe.exe . $(winpath "$work/temp-sd.txt")
" && {
        run_sfx "$work" "$work/tempsd.exe"
        expect_code 0 "TempMode, elevated"
        grep -q '^O:' "$work/temp-sd.txt" 2>/dev/null ||
            fail "the Setup program could not read its folder's descriptor"
        # The program that ran from it may hold the folder a moment after it ends.
        left=$(find "$(wine_temp_dir)" -maxdepth 1 -name 'UlkSFX*' 2>/dev/null)
        [ -z "$left" ] || fail "temporary folder left after its Setup program: $left"
    }
fi

# Delete of a linked folder and of a folder with a link inside: the folder's
# own content goes, what the links lead to stays.
if begin_case delete-links script; then
    outside="$work/outside"
    dest="$work/dest-links"
    mkdir -p "$outside/folder" "$dest/sub/deeper"
    printf 'precious\n' >"$outside/folder/precious"
    printf 'old\n' >"$dest/sub/deeper/old"
    ln -s "$outside/folder" "$dest/sub/inner"
    ln -s "$outside/folder" "$dest/dlnk"
    build_installer "$work/links.exe" "$payload" "Path=$(winpath "$dest")
Silent=1
Delete=dlnk
Delete=sub
" && run_sfx "$work" "$work/links.exe"
    expect_code 0 "Delete with links"
    [ -f "$outside/folder/precious" ] || fail "the content of a linked folder was deleted"
    [ -e "$dest/sub/deeper/old" ] && fail "Delete=sub left the folder's own content"
    # Wine removes no Unix link through the system calls that remove a link
    # on Windows, so the links themselves may stay here.
    cmp -s "$payload/readme.txt" "$dest/readme.txt" || fail "Delete with links: nothing extracted"
fi

# A destination that is a drive's root: a wildcard Delete removes nothing
# there, files included. The drive is a folder of the test mapped to R:.
if begin_case root-wildcard script; then
    drive="$work/rootdrive"
    mkdir -p "$drive"
    printf 'user data\n' >"$drive/victim.txt"
    ln -sfn "$drive" "$WINEPREFIX/dosdevices/r:"
    build_installer "$work/root.exe" "$payload" "Path=R:\\
Silent=1
Delete=*.txt
" && run_sfx "$work" "$work/root.exe"
    rm -f "$WINEPREFIX/dosdevices/r:"
    expect_code 0 "wildcard Delete in a root folder"
    [ -f "$drive/victim.txt" ] || fail "Delete=*.txt removed a file at the root of the destination drive"
    cmp -s "$payload/readme.txt" "$drive/readme.txt" || fail "nothing extracted to the root folder"
fi

# The dialog offers UlkSFX<n>; before Install a link to another folder
# appears under that name. Install must make a folder of its own, and the
# removal at the end must not reach the link's target.
if begin_case temp-link start-dialog script; then
    temp_dir=$(wine_temp_dir)
    target="$work/redirected"
    mkdir -p "$target"
    printf 'keep\n' >"$target/keep"
    build_installer "$work/temp.exe" "$payload" "TempMode
Silent=0
"
    start_sfx "$work" "$work/temp.exe"
    if ui -t 30000 wait "$start_caption" >/dev/null; then
        offered=$(ui get "$start_caption" 101)
        planted="$temp_dir/$(basename "${offered//\\//}")"
        ln -s "$target" "$planted"
        ui click "$start_caption" 1
    else
        fail "no start dialog"
    fi
    finish_sfx 60
    expect_code 0 "TempMode with a planted link"
    [ "$(ls "$target")" = keep ] || fail "the run went through the planted link: $(ls "$target" | head -5)"
    [ -f "$target/keep" ] || fail "the link's target lost its content"
    [ -n "${planted:-}" ] && { [ -L "$planted" ] || fail "the planted link is gone"; rm -f "$planted"; }
    left=$(find "$temp_dir" -maxdepth 1 -name 'UlkSFX*' 2>/dev/null)
    [ -z "$left" ] || fail "temporary folder left: $left"
fi

# An installer started in another's UlkSFX0 as its current folder (as that
# one's Setup would be) whose license is declined: it created no folder, so
# it removes none.
if begin_case temp-not-created start-dialog script prompts; then
    inner="$work/UlkSFX0"
    mkdir -p "$inner"
    printf 'mine\n' >"$inner/user-file"
    build_installer "$work/inner.exe" "$payload" "TempMode
License=Inner terms
{
Terms.
}
"
    start_sfx "$inner" "$work/inner.exe"
    if ui -t 30000 wait "Inner terms" >/dev/null; then
        ui click "Inner terms" 2
    else
        fail "no license dialog"
    fi
    finish_sfx 60
    [ -f "$inner/user-file" ] || fail "the folder the installer was started from was deleted"
fi

finish
