#!/usr/bin/env bash
# The translation tooling end to end: `ulk messages` prints the template,
# `ulk a --sfx --messages` places the block between module and archive where
# the module's search finds it, a malformed file is refused with its line,
# and the built modules hold neither search marker in one piece (else the
# search would stop inside the module's own bytes).
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
need_build "$ulk"

"$ulk" messages >"$work/template.txt" || fail "ulk messages exits with $?"
grep -q '^077e53df=""$' "$work/template.txt" || fail "template lacks the Install button of STARTDLG"
grep -q '^50a17ae8=""$' "$work/template.txt" || fail "template lacks the direction entry"
"$ulk" messages -o "$work/template2.txt" && cmp -s "$work/template.txt" "$work/template2.txt" ||
    fail "ulk messages -o differs from stdout"

sed -e 's/^077e53df=""$/077e53df="Installieren"/' -e 's/^3478d231=""$/3478d231="120*110"/' \
    "$work/template.txt" >"$work/de.txt"
printf 'payload\n' >"$work/file.txt"
head -c 70000 /dev/urandom >"$work/module.exe"
# Random bytes might hold a marker by chance; the module must not.
LC_ALL=C sed -i -e 's/\*\*\*messages\*\*/xxxxxxxxxxxxx/g' -e 's/Ulk!/Xlk!/g' "$work/module.exe"

"$ulk" a "$work/setup.exe" "$work/file.txt" --sfx "$work/module.exe" --messages "$work/de.txt" >/dev/null ||
    fail "ulk a --messages exits with $?"
offset=$(LC_ALL=C grep -abo '\*\*\*messages\*\*\*' "$work/setup.exe" | head -1 | cut -d: -f1)
[ "$offset" = "$(stat -c %s "$work/module.exe")" ] || fail "block at ${offset:-nowhere}, expected right after the module"
LC_ALL=C grep -aq '077e53df="Installieren"' "$work/setup.exe" || fail "translation missing from the block"
"$ulk" t "$work/setup.exe" >/dev/null || fail "the installer's archive does not test clean"
"$ulk" x "$work/setup.exe" -C "$work/out" >/dev/null && cmp -s "$work/file.txt" "$work/out/file.txt" ||
    fail "the installer's archive does not extract"

printf '# comment\n\n077e53df="unclosed\n' >"$work/bad.txt"
message=$("$ulk" a "$work/bad.exe" "$work/file.txt" --sfx "$work/module.exe" --messages "$work/bad.txt" 2>&1)
code=$?
[ "$code" = 2 ] || fail "malformed file: exit code $code, expected 2"
echo "$message" | grep -q 'bad.txt: line 3: ' || fail "malformed file: no line number in: $message"
[ ! -e "$work/bad.exe" ] || fail "malformed file: an installer was written anyway"
# A translation used as a format must consume the English text's arguments.
extracting=$(grep -A1 '^# "Extracting %s"$' "$work/template.txt" | tail -1 | cut -c1-8)
printf '%s="%%s%%s%%s%%s"\n' "$extracting" >"$work/formats.txt"
message=$("$ulk" a "$work/formats.exe" "$work/file.txt" --sfx "$work/module.exe" --messages "$work/formats.txt" 2>&1)
code=$?
[ "$code" = 2 ] || fail "translation with other conversions: exit code $code, expected 2"
echo "$message" | grep -q 'formats.txt: line 1: the conversions differ' ||
    fail "translation with other conversions: not named in: $message"
[ ! -e "$work/formats.exe" ] || fail "translation with other conversions: an installer was written anyway"
# The help texts are shown as HTML: nothing in them may make the view load anything.
help=$(grep -A2 '^# message 150$' "$work/template.txt" | tail -1 | cut -c1-8)
printf '# help\n%s="<img src=x.png> Installieren"\n' "$help" >"$work/markup.txt"
message=$("$ulk" a "$work/markup.exe" "$work/file.txt" --sfx "$work/module.exe" --messages "$work/markup.txt" 2>&1)
code=$?
[ "$code" = 2 ] || fail "help text with an image: exit code $code, expected 2"
echo "$message" | grep -q 'markup.txt: line 2: <img> in a help text' ||
    fail "help text with an image: not named in: $message"
[ ! -e "$work/markup.exe" ] || fail "help text with an image: an installer was written anyway"
"$ulk" a "$work/nosfx.ulk" "$work/file.txt" --messages "$work/de.txt" >/dev/null 2>&1 &&
    fail "--messages without --sfx is accepted"

for module in "$root/build/win32/ulksfx.exe" "$root/build/win64/ulksfx.exe"; do
    [ -f "$module" ] || { skip_part "markers in $(basename "$(dirname "$module")")" "$module not built"; continue; }
    LC_ALL=C grep -aq '\*\*\*messages\*\*' "$module" && fail "$module holds the message marker"
    LC_ALL=C grep -aqP 'Ulk!\x1a\x07' "$module" && fail "$module holds the archive marker"
done

finish
