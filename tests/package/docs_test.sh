#!/usr/bin/env bash
# Checks the manual page and the bash completion against each other and
# against the help pages of the built zozo: the same functions and switches in
# the manual and the completion, among them every one the help pages list;
# and the manual formats without a warning (groff and man).
# Usage: docs_test.sh <zozo binary> <manual page> <completion file>
set -uo pipefail
zozo=$1 manual=$2 completion=$3

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The help pages: function keywords and switches (the <value> part dropped,
# "-h|-?" split).
help=$("$zozo" -h -b -n) || fail "zozo -h -b -n failed"
help_functions=$(sed -nE 's/^   ([A-Z]+) {2,}<.*/\1/p' <<<"$help" | sort -u)
help_switches=$(sed -nE 's/^   (-[^ ]+) .*/\1/p' <<<"$help" | sed -E 's/<[^>]*>//g' | tr '|' '\n' | sort -u)
[[ -n $help_functions && -n $help_switches ]] || fail "no functions or switches found in the help pages"

# The manual: the first word of each .TP entry's line under FUNCTIONS, and
# every switch named on a .TP entry's line under OPTIONS.
tp_lines() {  # <section>
    awk -v section="$1" '
        /^\.SH / { in_section = ($2 == section) }
        in_section && tagged { print; tagged = 0; next }
        in_section && /^\.TP/ { tagged = 1 }' "$manual" | sed 's/\\-/-/g'
}
man_functions=$(tp_lines FUNCTIONS | awk '{ print $2 }' | sort -u)
man_switches=$(tp_lines OPTIONS | grep -oE '(^|[ "])--?[a-z?-]+' | sed -E 's/^[ "]//' | sort -u)

# The completion's tables.
# shellcheck source=/dev/null
source "$completion"
completion_functions=$(printf '%s\n' "${!_zozo_files[@]}" | sort -u)
completion_switches=$(printf '%s\n' "${!_zozo_switch_functions[@]}" | sort -u)

[[ $man_functions == "$completion_functions" ]] ||
    fail "functions: manual and completion differ: $(diff <(echo "$man_functions") <(echo "$completion_functions") | grep '^[<>]' | paste -sd' ')"
[[ $man_switches == "$completion_switches" ]] ||
    fail "switches: manual and completion differ: $(diff <(echo "$man_switches") <(echo "$completion_switches") | grep '^[<>]' | paste -sd' ')"
missing=$(comm -23 <(echo "$help_functions") <(echo "$man_functions"))
[[ -z $missing ]] || fail "functions of the help pages missing in the manual: $(paste -sd" " <<<"$missing")"
missing=$(comm -23 <(echo "$help_switches") <(echo "$man_switches"))
[[ -z $missing ]] || fail "switches of the help pages missing in the manual: $(paste -sd" " <<<"$missing")"

# Formatting: groff's warnings and man's, as lintian asks for them.
warnings=$(groff -man -ww -z "$manual" 2>&1)
[[ -z $warnings ]] || fail "groff: $warnings"
if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man: $warnings"
    rendered=$(MANWIDTH=80 man -l "$manual" 2>/dev/null)
    grep -q '^NAME' <<<"$rendered" && grep -q '^EXIT STATUS' <<<"$rendered" || fail "man -l shows no NAME or EXIT STATUS section"
fi

if ((failed)); then exit 1; fi
echo "manual and completion: the same functions and switches, those of the help pages among them; no format warning"
