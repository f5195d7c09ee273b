#!/usr/bin/env bash
# The installer as people download it: started from a folder whose name is
# outside the ANSI code page it still opens itself and hands its exact path
# to the Setup program as %sfxname%; cut short by an interrupted download it
# says so before writing anything and ends with the damage code; signed with
# a code signature appended after the archive it installs as before.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/sfx.sh"
prepare_run

# The Setup program: cmd with /u writes what it echoes as UTF-16.
printf '@echo %%sfxname%%>sfxname.txt\r\n' >"$payload/writename.cmd"
touch -d '2022-05-06 07:08:10' "$payload/writename.cmd"
script=$'Silent=1\r\nOverwrite=1\r\nSetup=cmd /u /c writename.cmd\r\n'

if begin_case foreign-folder; then
    folder="$work/Установка 安装"
    mkdir -p "$folder"
    build_installer "$folder/setup.exe" "$payload" "$script" && {
        run_sfx "$work/dest-foreign" "$folder/setup.exe" /s
        expect_code 0 "foreign-folder"
        result="$work/dest-foreign/sfxname.txt"
        # The installer does not wait for a Setup program that is not an .exe
        # (it gives it a second); emulated, cmd takes longer to start.
        for _ in $(seq 300); do [ -s "$result" ] && break; sleep 0.1; done
        sleep 0.2
        mv "$result" "$work/sfxname.txt" 2>/dev/null
        same_tree "$payload" "$work/dest-foreign" "foreign-folder"
        if [ -f "$work/sfxname.txt" ]; then
            got=$(iconv -f UTF-16LE -t UTF-8 "$work/sfxname.txt" | tr -d '\r\n')
            [ "$got" = "$(winpath "$folder/setup.exe")" ] || fail "sfxname is '$got'"
        else
            fail "the Setup program did not run: $(cat "$work/sfx.out")"
        fi
    }
fi

# Half of the installer, as an interrupted download leaves it.
if begin_case cut-download; then
    # Large enough that half of the installer ends inside the archive.
    cp -a "$payload" "$work/large"
    head -c 2000000 /dev/urandom >"$work/large/large.bin"
    build_installer "$work/full.exe" "$work/large" "" --method store && {
        size=$(stat -c %s "$work/full.exe")
        head -c $((size / 2)) "$work/full.exe" >"$work/cut.exe"
        start_sfx "$work/dest-cut" "$work/cut.exe" /s
        if text=$(ui -t 30000 answer Error 1); then
            grep -q "download a fresh copy" <<<"$text" || fail "cut-download: the box says: $text"
            ui get "$start_caption" 103 >"$work/log.txt"
            grep -q "Unexpected end of archive" "$work/log.txt" || fail "cut-download: log: $(cat "$work/log.txt")"
            ui click "$start_caption" 1
        else
            fail "cut-download: no box"
        fi
        finish_sfx 60
        expect_code 3 "cut-download"
        [ -z "$(ls -A "$work/dest-cut")" ] || fail "cut-download: files written: $(ls -A "$work/dest-cut")"
    }
fi

# A code signature appended after the archive is not mistaken for damage.
if begin_case signed tool:osslsigncode tool:openssl; then
    build_installer "$work/unsigned.exe" "$payload" "" && {
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Test signer" \
            -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
        if osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -in "$work/unsigned.exe" \
            -out "$work/signed.exe" >"$work/sign.log" 2>&1; then
            run_sfx "$work/dest-signed" "$work/signed.exe" /s
            expect_code 0 "signed"
            same_tree "$payload" "$work/dest-signed" "signed"
        else
            fail "signed: osslsigncode: $(cat "$work/sign.log")"
        fi
    }
fi

finish
