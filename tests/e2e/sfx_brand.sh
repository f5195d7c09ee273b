#!/usr/bin/env bash
# An installer with its author's brand: `ulk a --sfx` with --icon (every size
# of an .ico), --picture (a .bmp, or none), --version-info and --elevation. The test program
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

# The author's side picture, 24 and 4 bits uncompressed (as ImageMagick
# writes them) and 8 bits run-length coded: the probe loads bitmap 101 back
# (size and corner pixels), and the start dialog shows it as it is (its red
# corner on the screen).
if begin_case picture start-dialog script; then
    "$magick" -size 93x302 xc:'#2060a0' -fill '#ff0000' -draw 'rectangle 0,0 9,9' \
        -fill '#00ff00' -draw 'rectangle 83,0 92,9' -fill '#ffff00' -draw 'rectangle 0,292 9,301' \
        -type TrueColor BMP3:"$work/picture24.bmp" 2>/dev/null &&
        "$magick" "$work/picture24.bmp" -type Palette BMP3:"$work/picture4.bmp" 2>/dev/null &&
        python3 "$root/src/resources/bmp_rle8.py" "$work/picture4.bmp" "$work/picture8.bmp" ||
        fail "could not make the test pictures"
    for form in 24 4 8; do
        build_installer "$work/picture$form.exe" "$payload" "Title=Pictured $form" --picture "$work/picture$form.bmp" ||
            continue
        probe "$work/picture$form.exe" >"$work/probe.txt"
        for want in "picture 93x302" "pixel 0,0 FF0000" "pixel 92,0 00FF00" "pixel 0,301 FFFF00" "pixel 46,151 2060A0"; do
            grep -qxF "$want" "$work/probe.txt" || fail "$form bits: probe lacks \"$want\": $(tr '\n' '|' <"$work/probe.txt")"
        done
        start_sfx "$work/dest-picture$form" "$work/picture$form.exe"
        if ui -t 30000 wait "Pictured $form" >/dev/null; then
            red=$(count_colour "$(shot "picture$form-start-dialog" "Pictured $form")" 255,0,0)
            [ "$red" -ge 90 ] || fail "$form bits: the start dialog shows $red red pixels of the picture's 100"
            ui click "Pictured $form" 1 >/dev/null
        else
            fail "$form bits: no start dialog"
        fi
        finish_sfx 60
        expect_code 0 "picture $form bits"
        same_tree "$payload" "$work/dest-picture$form" "picture $form bits"
    done
fi

# --picture none: no bitmap 101; the license and start dialogs come up with
# the picture's frame hidden and the text area where it was, and install.
if begin_case no-picture start-dialog script prompts; then
    if build_installer "$work/bare.exe" "$payload" "Title=Bare
License=Bare terms
{
You may use the demo files for anything.
}
" --picture none; then
        probe "$work/bare.exe" | grep -q "^picture" && fail "--picture none: the module still has bitmap 101"
        start_sfx "$work/dest-bare" "$work/bare.exe"
        if ui -t 30000 wait "Bare terms" >/dev/null; then
            shot no-picture-license "Bare terms" >/dev/null
            ui list "Bare terms" >"$work/license-controls.txt"
            ui click "Bare terms" 1 >/dev/null
        fi
        if ui -t 30000 wait "Bare" >/dev/null; then
            shot no-picture-start-dialog "Bare" >/dev/null
            ui list "Bare" >"$work/start-controls.txt"
            ui click "Bare" 1 >/dev/null
        fi
        finish_sfx 60
        expect_code 0 "no picture"
        same_tree "$payload" "$work/dest-bare" "no picture"
        # FRAME TEXT: the frame is hidden and the text area starts where it did.
        for pair in license-controls:102:101 start-controls:105:103; do
            IFS=: read -r file frame text <<<"$pair"
            frame_line=$(awk -F'\t' -v id="$frame" '$1 == id' "$work/$file.txt")
            text_line=$(awk -F'\t' -v id="$text" '$1 == id' "$work/$file.txt")
            [ -n "$frame_line" ] && [ -n "$text_line" ] || { fail "$file: controls not listed"; continue; }
            [ "$(cut -f4 <<<"$frame_line")" = hidden ] || fail "$file: the empty picture frame is shown"
            [ "$(cut -f5 <<<"$frame_line" | cut -d, -f1)" = "$(cut -f5 <<<"$text_line" | cut -d, -f1)" ] ||
                fail "$file: the text area does not take the picture's room: $frame_line / $text_line"
        done
    fi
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
    # 4 by 1 pixels of 24 bits that spell the marker; 517 KB of pixels, more
    # than the module may be.
    { printf 'BM\x42\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x04\x00\x00\x00\x01\x00\x00\x00'
      printf '\x01\x00\x18\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
      printf 'Ulk!\x1a\x07\x00\x00\x00\x00\x00\x00'; } >"$work/marker.bmp"
    "$magick" -size 420x420 xc:gray -type TrueColor BMP3:"$work/huge.bmp" 2>/dev/null
    # 400 KB: fits alone, not with the module.
    "$magick" -size 370x370 xc:gray -type TrueColor BMP3:"$work/big.bmp" 2>/dev/null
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
--sfx $sfx_module --picture @work/bad.ico|bad.ico: not a BMP file
--sfx $sfx_module --picture @work/marker.bmp|marker.bmp: it holds bytes that the installer would take
--sfx $sfx_module --picture @work/huge.bmp|huge.bmp: the picture takes
--sfx $sfx_module --picture @work/big.bmp|big.bmp: with this picture the module is
--sfx $sfx_module --version-info Comments=x|unknown key "Comments"
--sfx $sfx_module --version-info ProductName|expected KEY=VALUE
--sfx $sfx_module --elevation root|--elevation: root not in {user,admin,highest}
--icon $icon|--icon requires --sfx
--version-info ProductName=x|--version-info requires --sfx
--elevation user|--elevation requires --sfx
--picture none|--picture requires --sfx
EOF
fi

finish
