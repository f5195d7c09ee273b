#!/usr/bin/env bash
# The bash completion of ulk, run as bash runs it on Tab: one line per case,
# the command line typed so far and the words the completion must offer.
# Usage: completion.sh COMPLETION (exit 77 without the bash-completion package)
set -uo pipefail
completion=$1
framework=/usr/share/bash-completion/bash_completion
[ -f "$framework" ] || { echo "completion: skipped, no $framework (package bash-completion)"; exit 77; }
# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$completion"

work=$(mktemp -d /tmp/ulk-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir docs && touch logo.ico side.bmp script.txt notes.md setup.exe data.ulk set.part1.ulk

# offers LINE: what completing the end of LINE offers, sorted, on one line.
offers() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -r -a COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _ulk ulk "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
while IFS='|' read -r line want; do
    [ -n "$line" ] || continue
    got=$(offers "$line")
    if [ "$got" != "$want" ]; then
        echo "FAIL: '$line' offers '$got', want '$want'"
        failures=$((failures + 1))
    fi
done <<'CASES'
ulk |a l messages script-check t x
ulk --v|--version
ulk x data.ulk --overwrite |always ask never
ulk x data.ulk --overwrite=n|never
ulk a out.exe docs -m |best lz ppm store
ulk a out.exe docs --method p|ppm
ulk a out.exe docs --elevation |admin highest user
ulk a out.exe docs --me|--messages --method
ulk a out.exe docs --icon |docs logo.ico
ulk a out.exe docs --picture |docs none side.bmp
ulk a out.exe docs --comment-file |docs script.txt
ulk a out.exe docs --sfx |docs setup.exe win32 win64
ulk l |data.ulk docs set.part1.ulk setup.exe
ulk x -C |docs
ulk script-check |docs script.txt
ulk t data.ulk --|--help --password --quiet
CASES
[ $failures -eq 0 ] && echo "completion: every case offers what it should"
[ $failures -eq 0 ]
