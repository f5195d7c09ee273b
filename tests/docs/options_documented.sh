#!/usr/bin/env bash
# Keeps the manual page and the bash completion from drifting away from the
# command line: every subcommand and every option that `ulk --help` and
# `ulk COMMAND --help` list must appear in both, and the page must format
# without warnings.
# Usage: options_documented.sh ULK MAN_PAGE COMPLETION
set -uo pipefail
ulk=$1 page=$2 completion=$3
failures=0
# The page spells a minus as \-.
page_text=$(sed 's/\\-/-/g' "$page")
completion_text=$(cat "$completion")

# Options in the help texts: the option column of each line, which ends at
# the first run of two blanks.
options_of() {
    "$ulk" "$@" --help | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/  .*//' | grep -o -- '--\?[A-Za-z][A-Za-z0-9-]*' | sort -u
}
commands=$("$ulk" --help | sed -n '/^[Ss][Uu][Bb][Cc][Oo][Mm][Mm][Aa][Nn][Dd][Ss]:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
[ -n "$commands" ] || { echo "FAIL: no subcommands in ulk --help"; exit 1; }

check() {
    local what=$1 word=$2
    if ! grep -q -- "$word\b" <<<"$page_text"; then
        echo "FAIL: $what $word is missing from $(basename "$page")"
        failures=$((failures + 1))
    fi
    if ! grep -q -- "$word\b" <<<"$completion_text"; then
        echo "FAIL: $what $word is missing from the completion $(basename "$completion")"
        failures=$((failures + 1))
    fi
}
checked=0
for option in $(options_of); do check "ulk option" "$option"; checked=$((checked + 1)); done
for command in $commands; do
    check "subcommand" "$command"
    for option in $(options_of "$command"); do check "ulk $command option" "$option"; checked=$((checked + 1)); done
done
[ "$checked" -gt 20 ] || { echo "FAIL: only $checked options found in the help texts"; failures=$((failures + 1)); }

if command -v groff >/dev/null; then
    warnings=$(groff -man -t -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "FAIL: the page formats with warnings: $warnings"; failures=$((failures + 1)); }
fi
[ $failures -eq 0 ] && echo "options_documented: $checked options, all in the page and the completion"
[ $failures -eq 0 ]
