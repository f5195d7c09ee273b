#!/usr/bin/env bash
# An installer with its author's brand: `ulk a --sfx` with --icon (every size
# of an .ico), --version-info and --elevation. The test program
# resource_probe reads the brand back through the system (EnumResourceNames,
# LoadImage, GetFileVersionInfoW, the manifest's level); the installer must
# still install silently, test clean with `ulk t`, and do both again after
# osslsigncode has signed it with a throw-away certificate. Malformed brand
# options are refused with exit code 2 before anything is written.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/sfx.sh"
probe_exe=${RESOURCE_PROBE:-$winbuild/resource_probe.exe}
need_build "$probe_exe" "$e2e_arch"
prepare_run

probe() { "$winerun" "$probe_exe" "$(winpath "$1")" 2>>"$work/probe.err" | tr -d '\r'; }

# Four sizes: 256 stored as PNG, the smaller ones as bitmaps.
icon="$work/brand.ico"
"$magick" -size 256x256 gradient:red-blue -define icon:auto-resize=256,48,32,16 "$icon" 2>/dev/null ||
    fail "ImageMagick could not make the test icon"
product=$'Zorvex Br\xc3\xa4nd'
brand=(--icon "$icon" --version-info "ProductName=$product" --version-info CompanyName=Acme
       --version-info FileVersion=1.2.3.4 --version-info "ProductVersion=2.0 beta"
       --version-info LegalCopyright=$'\xc2\xa9 2026 Acme' --version-info OriginalFilename=setup.exe)
script="Path=$(winpath "$work/dest")
Silent=1
"

if begin_case branded start-dialog script; then
    if build_installer "$work/setup.exe" "$payload" "$script" "${brand[@]}" --elevation admin; then
        probe "$work/setup.exe" >"$work/probe.txt"
        for want in "group 100" "icon 16x16" "icon 32x32" "icon 48x48" "icon 256x256" \
            "version ProductName=$product" "version CompanyName=Acme" "version FileVersion=1.2.3.4" \
            "version ProductVersion=2.0 beta" $'version LegalCopyright=\xc2\xa9 2026 Acme' \
            "version OriginalFilename=setup.exe" "fixed 1.2.3.4 1.2.3.4" "level requireAdministrator"; do
            grep -qxF "$want" "$work/probe.txt" || fail "probe lacks \"$want\": $(tr '\n' '|' <"$work/probe.txt")"
        done
        grep -q "^version FileDescription" "$work/probe.txt" && fail "a key that was not given is in the version"
        "$ulk" t "$work/setup.exe" >/dev/null 2>&1 || fail "ulk t of the branded installer: exit $?"
        run_sfx "$work" "$work/setup.exe"
        expect_code 0 "branded"
        same_tree "$payload" "$work/dest" "branded"
    fi
fi

# The brand and a message block together: the block behind the rebuilt
# module is still found (the dialog comes up translated), and the title bar
# shows the new icon (screenshot).
if begin_case with-messages start-dialog; then
    "$ulk" messages >"$work/template.txt"
    caption_key=$(awk '/^# "Zorvex self-extracting archive"$/ { getline; print substr($0, 1, 8); exit }' "$work/template.txt")
    sed "s|^$caption_key=\"\"\$|$caption_key=\"Gebrandeter Installer\"|" "$work/template.txt" >"$work/de.txt"
    if build_installer "$work/de.exe" "$payload" "" "${brand[@]}" --messages "$work/de.txt"; then
        start_sfx "$work/dest-de" "$work/de.exe"
        if ui -t 30000 wait "Gebrandeter Installer" >/dev/null; then
            shot branded-start-dialog "Gebrandeter Installer" >/dev/null
            ui click "Gebrandeter Installer" 2 >/dev/null
        else
            fail "with-messages: no translated start dialog (key $caption_key)"
        fi
        finish_sfx 20
    fi
fi

# Each level lands in the manifest; the module's own is requireAdministrator.
if begin_case levels; then
    for pair in user:asInvoker highest:highestAvailable "":requireAdministrator; do
        option=${pair%%:*} level=${pair#*:}
        # A file of its own per level: Wine may still hold the previous probe's
        # image of a file with the same name.
        build_installer "$work/level-$level.exe" "$payload" "" ${option:+--elevation "$option"} || continue
        probe "$work/level-$level.exe" | grep -qxF "level $level" || fail "--elevation ${option:-(none)}: not $level"
    done
fi

# Signed after it was built: the signature goes behind the archive, which the
# installer and ulk must still find and read to its end.
if begin_case signed start-dialog script tool:osslsigncode tool:openssl; then
    rm -rf "$work/dest"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
        -subj "/CN=Zorvex SFX test" >/dev/null 2>&1 || fail "openssl could not make a certificate"
    if build_installer "$work/unsigned.exe" "$payload" "$script" "${brand[@]}" &&
        osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Zorvex test" \
            -in "$work/unsigned.exe" -out "$work/signed.exe" >"$work/sign.log" 2>&1; then
        osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed.exe" >"$work/verify.log" 2>&1 ||
            fail "osslsigncode verify: $(grep -i -m3 'fail\|error\|mismatch' "$work/verify.log")"
        [ "$(stat -c %s "$work/signed.exe")" -gt "$(stat -c %s "$work/unsigned.exe")" ] || fail "no signature added"
        "$ulk" t "$work/signed.exe" >"$work/t.log" 2>&1 || fail "ulk t of the signed installer: $(cat "$work/t.log")"
        probe "$work/signed.exe" | grep -qxF "version ProductName=$product" || fail "signed: version lost"
        run_sfx "$work" "$work/signed.exe"
        expect_code 0 "signed"
        same_tree "$payload" "$work/dest" "signed"
    else
        fail "signing: $(cat "$work/sign.log" 2>/dev/null)"
    fi
fi

# Refused before anything is written: option, expected part of the message.
if begin_case refused; then
    printf 'not an icon' >"$work/bad.ico"
    while IFS='|' read -r options message; do
        rm -f "$work/refused.exe"
        read -ra args <<<"$options"
        args=("${args[@]//@work/$work}")
        (cd "$payload" && "$ulk" a "$work/refused.exe" "${args[@]}" -- *) >"$work/refused.log" 2>&1
        code=$?
        [ $code = 2 ] || fail "$options: exit $code, want 2"
        grep -qF -- "$message" "$work/refused.log" || fail "$options: says $(head -2 "$work/refused.log")"
        [ -e "$work/refused.exe" ] && fail "$options: an installer was written"
    done <<EOF
--sfx $sfx_module --icon @work/bad.ico|bad.ico: not an icon file
--sfx $sfx_module --version-info Comments=x|unknown key "Comments"
--sfx $sfx_module --version-info ProductName|expected KEY=VALUE
--sfx $sfx_module --elevation root|--elevation: root not in {user,admin,highest}
--icon $icon|--icon requires --sfx
--version-info ProductName=x|--version-info requires --sfx
--elevation user|--elevation requires --sfx
EOF
fi

finish
