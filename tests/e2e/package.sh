#!/usr/bin/env bash
# The Debian package and make install: the package's files and dependencies;
# its ulk, unpacked into a scratch root, builds installers with --sfx alone
# from the modules beside it, names the places it looked at when one is
# missing, and the installers it makes install under Wine (the x86_64 one in
# the win64 run, the i686 one in the win32 run); make install with DESTDIR
# puts the same files under the prefix and nothing elsewhere, and make
# uninstall takes them away. Needs make deb (make test runs it). The cases
# that run no Windows program run in the win64 run alone.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/sfx.sh"

deb=$(ls "$root"/build/zorvex-sfx_*_amd64.deb 2>/dev/null | tail -1)
[ -n "$deb" ] || need_build "$root/build/zorvex-sfx_*_amd64.deb" deb
version=$(sed -n 's/.*VERSION \([0-9.]*\) LANGUAGES.*/\1/p' "$root/CMakeLists.txt")

files_of_package() { dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort; }
expected_files="usr/bin/ulk
usr/share/bash-completion/completions/ulk
usr/share/doc/zorvex-sfx/copyright
usr/share/man/man1/ulk.1.gz
usr/share/zorvex-sfx/ulksfx-win32.exe
usr/share/zorvex-sfx/ulksfx-win64.exe"

if [ "$e2e_arch" = win64 ] && begin_case contents; then
    [ "$(basename "$deb")" = "zorvex-sfx_${version}_amd64.deb" ] || fail "package file $(basename "$deb"), version $version"
    got=$(files_of_package)
    [ "$got" = "$expected_files" ] || fail "files: $(diff <(echo "$expected_files") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')"
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "depends on '$depends', want libc6 alone"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "control version $(dpkg-deb -f "$deb" Version)"
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/zorvex-sfx/copyright | grep -q "Copyright 2026 Zorvex SFX developers" ||
        fail "copyright file without the notice"
    echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
    dpkg-deb -c "$deb" | awk '{print "  " $3 " " $6}'
fi

if begin_case unpacked-ulk; then
    scratch="$work/root"
    dpkg-deb -x "$deb" "$scratch"
    pulk="$scratch/usr/bin/ulk"
    "$pulk" --version | grep -q "^ulk $version" || fail "--version says '$("$pulk" --version)'"
    prepare_run
    target="$work/installed"
    script="Path=$(winpath "$target")"$'\n'"Silent=1"$'\n'
    printf '%s' "$script" >"$work/script.txt"
    (cd "$payload" && "$pulk" a "$work/setup64.exe" -q --comment-file "$work/script.txt" --sfx=win64 -- *) >"$work/a64.log" 2>&1 ||
        fail "ulk a --sfx=win64: $(cat "$work/a64.log")"
    (cd "$payload" && "$pulk" a "$work/setup32.exe" -q --comment-file "$work/script.txt" --sfx -- *) >"$work/a32.log" 2>&1 ||
        fail "ulk a --sfx: $(cat "$work/a32.log")"
    for pair in "setup64.exe ulksfx-win64.exe" "setup32.exe ulksfx-win32.exe"; do
        read -r made module <<<"$pair"
        module="$scratch/usr/share/zorvex-sfx/$module"
        cmp -s -n "$(stat -c %s "$module")" "$module" "$work/$made" || fail "$made does not start with $(basename "$module")"
    done
    "$pulk" t -q "$work/setup32.exe" >/dev/null || fail "ulk t of the installer made with --sfx alone"

    made=setup64.exe
    [ "$e2e_arch" = win32 ] && made=setup32.exe
    run_sfx "$work" "$work/$made" /s
    expect_code 0 "the $e2e_arch installer from the package"
    same_tree "$payload" "$target" "installed by the package's installer"

    rm "$scratch/usr/share/zorvex-sfx/ulksfx-$e2e_arch.exe"
    (cd "$payload" && "$pulk" a "$work/none.exe" -q --sfx "$e2e_arch" readme.txt) >"$work/none.log" 2>&1
    code=$?
    [ $code -eq 2 ] || fail "missing module: exit code $code, want 2"
    grep -qF "$scratch/usr/share/zorvex-sfx/ulksfx-$e2e_arch.exe" "$work/none.log" || fail "missing module: $(cat "$work/none.log")"
    [ ! -e "$work/none.exe" ] || fail "an installer was written without its module"
fi

if [ "$e2e_arch" = win64 ] && begin_case make-install; then
    dest="$work/dest"
    # A manifest of a real make install from this tree stays as it was.
    manifest="$root/build/install_manifest.txt"
    [ -f "$manifest" ] && cp "$manifest" "$work/manifest.saved"
    make -s -C "$root" install DESTDIR="$dest" PREFIX=/opt/zx JOBS=2 >"$work/install.log" 2>&1 ||
        fail "make install: $(tail -5 "$work/install.log")"
    installed=$(cd "$dest" && find . -not -type d | sed 's|^\./||' | sort)
    want=$(sed 's|^usr/|opt/zx/|' <<<"$expected_files")
    [ "$installed" = "$want" ] || fail "installed: $(diff <(echo "$want") <(echo "$installed") | grep '^[<>]' | tr '\n' ' ')"
    "$dest/opt/zx/bin/ulk" --version | grep -q "^ulk $version" || fail "installed ulk --version"
    make -s -C "$root" uninstall >/dev/null 2>&1 || fail "make uninstall"
    left=$(find "$dest" -not -type d)
    [ -z "$left" ] || fail "left after make uninstall: $left"
    [ -f "$work/manifest.saved" ] && cp "$work/manifest.saved" "$manifest"
fi

finish
