#!/usr/bin/env bash
# A translated installer under Wine, driven by the UI driver: the message
# block made by `ulk a --messages` translates the start dialog's caption,
# controls and its descriptive text (shown by the HTML view's plain-text
# fallback, as no browser engine is installed here), a scale entry widens the
# dialog, the direction entry mirrors it, and a license written in HTML is
# readable text in the license dialog. Screenshots go to build/e2e-screens/.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/sfx.sh"
require_builds
start_display

payload="$work/payload"
mkdir -p "$payload"
printf 'translated payload\n' >"$payload/readme.txt"
template="$work/template.txt"
"$ulk" messages >"$template" || { fail "ulk messages: exit $?"; finish; }
german="Selbstentpackendes Archiv"

# The key below the comment lines "# HEAD" and, when given, "# "TEXT"".
key_of() {
    awk -v head="# $1" -v text="${2:+# \"$2\"}" '
        found && /^[0-9a-f]+="/ { print substr($0, 1, 8); exit }
        $0 == head { found = (text == "") ; pending = (text != ""); next }
        pending { found = ($0 == text); pending = 0 }' "$template"
}

# translation OUT ENTRIES...: the template with KEY=VALUE entries filled in.
translation() {
    local out=$1 entry
    shift
    cp "$template" "$out"
    for entry in "$@"; do
        sed -i "s|^${entry%%=*}=\"\"\$|${entry%%=*}=\"${entry#*=}\"|" "$out"
    done
}

# Left edge of a control in the list output of the UI driver.
control_left() { awk -F'\t' -v id="$1" '$1 == id { split($5, r, ","); print r[1] }' "$2"; }

caption_key=$(key_of STARTDLG "Zorvex self-extracting archive")
install_key=$(key_of STARTDLG Install)
folder_key=$(key_of STARTDLG "&Destination folder")
text_key=$(key_of "message 150")
scale_key=$(key_of "STARTDLG scale: width*height in percent, e.g. 120*110 (empty: unchanged)")
direction_key=$(key_of "layout: RTL mirrors every dialog for right-to-left languages")
for key in "$caption_key" "$install_key" "$folder_key" "$text_key" "$scale_key" "$direction_key"; do
    [[ $key =~ ^[0-9a-f]{8}$ ]] || { fail "template lacks a key ($key)"; finish; }
done
german_entries=("$caption_key=$german" "$install_key=Installieren" "$folder_key=\&Zielordner"
    "$text_key=<ul><li>Klicken Sie auf <b>Installieren</b>.</li><br><br>")

# Starts an installer, waits for its start dialog, lists its controls into
# the file named, takes a screenshot and cancels. False when no dialog came.
visit() {
    local exe=$1 caption=$2 listing=$3 screenshot=$4
    start_sfx "$work/dest" "$exe"
    if ! ui -t 30000 wait "$caption" >/dev/null; then
        finish_sfx 5
        return 1
    fi
    ui list "$caption" >"$listing"
    ui rect "$caption" >"$listing.rect"
    [ -n "$screenshot" ] && echo "screenshot: $(shot "$screenshot" "$caption")"
    ui click "$caption" 2
    finish_sfx 30
    return 0
}

width_of() { read -r _ _ w _ <"$1.rect"; echo "$w"; }
height_of() { read -r _ _ _ h <"$1.rect"; echo "$h"; }

if begin_case plain start-dialog; then
    build_installer "$work/plain.exe" "$payload" ""
    visit "$work/plain.exe" "$start_caption" "$work/plain.txt" "" || fail "no start dialog"
fi

if begin_case translated start-dialog; then
    translation "$work/de.txt" "${german_entries[@]}"
    build_installer "$work/de.exe" "$payload" "" --messages "$work/de.txt"
    if visit "$work/de.exe" "$german" "$work/de.list" messages-translated; then
        grep -q "^1	Button	.*	Installieren$" "$work/de.list" || fail "Install button: $(grep '^1	' "$work/de.list")"
        grep -q "	&Zielordner$" "$work/de.list" || fail "destination label not translated"
        grep -q "^2	Button	.*	Cancel$" "$work/de.list" || fail "untranslated Cancel changed"
        text=$(grep "^103	" "$work/de.list" | cut -f6)
        [[ $text == *"Klicken Sie auf Installieren."* ]] || fail "descriptive text: $text"
        [[ $text == *"<"* ]] && fail "descriptive text keeps tags: $text"
    else
        fail "no translated start dialog"
    fi
fi

if begin_case scaled start-dialog; then
    translation "$work/wide.txt" "$scale_key=150*100"
    build_installer "$work/wide.exe" "$payload" "" --messages "$work/wide.txt"
    if [ -e "$work/plain.txt.rect" ] && visit "$work/wide.exe" "$start_caption" "$work/wide.list" messages-scaled; then
        plain_w=$(width_of "$work/plain.txt") wide_w=$(width_of "$work/wide.list")
        [ $((wide_w * 100)) -ge $((plain_w * 140)) ] || fail "dialog width $wide_w, unscaled $plain_w"
        # The rescaled size keeps the frame's extra pixel: one more at most.
        height_change=$(($(height_of "$work/wide.list") - $(height_of "$work/plain.txt")))
        [ "$height_change" -ge 0 ] && [ "$height_change" -le 1 ] || fail "dialog height changed by $height_change"
    else
        fail "no scaled start dialog (or no unscaled one to compare)"
    fi
fi

if begin_case right-to-left start-dialog; then
    translation "$work/rtl.txt" "${german_entries[@]}" "$direction_key=RTL"
    build_installer "$work/rtl.exe" "$payload" "" --messages "$work/rtl.txt"
    if visit "$work/rtl.exe" "$german" "$work/rtl.list" messages-right-to-left; then
        # Left to right, Install stands left of Cancel; mirrored, right of it.
        install_x=$(control_left 1 "$work/rtl.list") cancel_x=$(control_left 2 "$work/rtl.list")
        [ "${install_x:-0}" -gt "${cancel_x:-0}" ] || fail "not mirrored: Install at $install_x, Cancel at $cancel_x"
        plain_install=$(control_left 1 "$work/plain.txt") plain_cancel=$(control_left 2 "$work/plain.txt")
        [ "${plain_install:-1}" -lt "${plain_cancel:-0}" ] || fail "unmirrored dialog: Install at $plain_install"
    else
        fail "no right-to-left start dialog"
    fi
fi

# The license in HTML, shown by the fallback as readable text.
if begin_case html-license start-dialog prompts; then
    build_installer "$work/lic.exe" "$payload" "Title=Licensed
License=Terms of use
{
<h1>Terms</h1><p>You may use the files &amp; share them.</p>Line<br>break<style>p{color:red}</style></b>
}
"
    start_sfx "$work/dest-lic" "$work/lic.exe"
    if ui -t 30000 wait "Terms of use" >/dev/null; then
        text=$(ui get "Terms of use" 101 | tr '\r\n' '||')
        echo "screenshot: $(shot messages-html-license "Terms of use")"
        # The driver's output has no CRs: an empty line is "||", a line break "|".
        [[ $text == *"Terms|You may use the files share them.||Line|break"* ]] || fail "license text: $text"
        [[ $text == *"<"* || $text == *"color"* ]] && fail "license keeps markup: $text"
        ui click "Terms of use" 2
    else
        fail "no license dialog"
    fi
    finish_sfx 30
fi

finish
