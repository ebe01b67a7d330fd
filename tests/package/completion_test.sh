#!/usr/bin/env bash
# Drives the bash completion of zozo: first the completion function on command
# lines of a table, in a folder of known files; then bash itself on a pseudo-
# terminal (tmux), where readline applies what the function offers.
# Usage: completion_test.sh <completion file>
set -uo pipefail
completion=$(realpath "$1")

failed=0
fail() { echo "FAIL: $*"; failed=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p sub images/old
touch bios.rom VGA.BIN logo.bmp rose.PNG notes.txt images/a.png images/b.rom sub/readme

# shellcheck source=/dev/null
source "$completion"

# What the completion offers for a line typed up to its end (a trailing blank
# starts a new, empty word), sorted, one blank between.
offered() {
    local line=$1
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _zozo zozo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' '
}

# line | what is offered
cases=(
    # keywords, in the case typed
    "zozo |DARK DELUSER EXTRACT GETLOGO GETUSER GETVGA INFO LOGO USER VGA"
    "zozo GET|GETLOGO GETUSER GETVGA"
    "zozo get|getlogo getuser getvga"
    "zozo Lo|LOGO"
    "zozo nosuch|"
    # files of the right kind first (folders for the way down), every file when none matches
    "zozo DARK |VGA.BIN bios.rom images sub"
    "zozo dark bios.rom |VGA.BIN bios.rom images sub"
    "zozo LOGO bios.rom |images logo.bmp rose.PNG sub"
    "zozo LOGO bios.rom images/|images/a.png images/old"
    "zozo LOGO bios.rom n|notes.txt"
    "zozo LOGO bios.rom logo.bmp |VGA.BIN bios.rom images sub"
    "zozo LOGO bios.rom logo.bmp new.rom |"
    "zozo GETLOGO bios.rom |images logo.bmp rose.PNG sub"
    "zozo GETLOGO bios.rom logo.bmp |"
    "zozo INFO bios.rom |"
    "zozo EXTRACT bios.rom |images sub"
    "zozo USER bios.rom VGA.BIN |VGA.BIN bios.rom images sub"
    "zozo USER bios.rom VGA.BIN out.rom |"
    # switches do not count as files, whatever their place and form
    "zozo -v DARK -n bios.rom /s |VGA.BIN bios.rom images sub"
    "zozo LOGO -lx10 bios.rom /ld logo.bmp out.rom |"
    "zozo INFO /nosuch/ |"
    "zozo DARK -- -v |VGA.BIN bios.rom images sub"
    "zozo DARK -- -v out.rom |"
    "zozo DARK -- |VGA.BIN bios.rom images sub"
    # switches that fit the function
    "zozo LOGO bios.rom -l|-ld -lp -lx -ly"
    "zozo LOGO bios.rom -L|-LD -LP -LX -LY"
    "zozo LOGO -d|-dither"
    "zozo LOGO --|-- --dry-run --help --json --version"
    "zozo INFO --|-- --help --json --version"
    "zozo GETLOGO -l|-ld"
    "zozo USER bios.rom -e|-ent -etim -etyp"
    "zozo USER bios.rom -etyp|-etyp0 -etyp1 -etyp4"
    "zozo USER -ltim|-ltim0 -ltim1 -ltim2 -ltim3 -ltim4 -ltim5 -ltim6 -ltim7 -ltim8 -ltim9"
    "zozo GETUSER bios.rom -|-- --help --json --version -? -at -b -h -id -n -s -v"
    "zozo DELUSER -|-- --dry-run --help --json --version -? -at -b -h -id -n -s -v"
    "zozo DARK -|-- --dry-run --help --json --version -? -b -h -n -s -v"
    "zozo -|-- --dry-run --help --json --version -? -at -b -dither -ent -etim -etyp -fit -h -id -la -ld -lp -ltim -lx -ly -n -r -s -v"
)
for row in "${cases[@]}"; do
    line=${row%%|*}
    expected=${row#*|}
    actual=$(offered "$line")
    [[ $actual == "$expected" ]] || fail "'$line' offered '$actual', expected '$expected'"
done

# The function is registered for zozo.
[[ $(complete -p zozo) == "complete -F _zozo zozo" ]] || fail "complete -p zozo: $(complete -p zozo 2>&1)"

# Through readline on a pseudo-terminal: a keyword gets its space, a switch
# with a value none, a folder its slash, and a single file of the kind is
# completed in full.
if command -v tmux >/dev/null; then
    session="zozo-completion-$$"
    socket="$work/tmux.sock"
    printf 'PS1="$ "\nsource %q\nzozo() { :; }\n' "$completion" >"$work/rc"
    tmux -S "$socket" new-session -d -s "$session" -x 200 -y 20 "bash --noprofile --rcfile $work/rc -i"
    # The screen's last non-empty line once it stops changing.
    screen_line() {
        local before="" now
        for _ in $(seq 50); do
            sleep 0.1
            now=$(tmux -S "$socket" capture-pane -p -t "$session" | sed '/^$/d' | tail -1)
            [[ -n $now && $now == "$before" ]] && break
            before=$now
        done
        printf '%s' "$now"
    }
    screen_line >/dev/null
    tmux -S "$socket" send-keys -t "$session" 'zozo LO' Tab 'bi' Tab 'lo' Tab 'ima' Tab 'X'
    got=$(screen_line)
    [[ $got == '$ zozo LOGO bios.rom logo.bmp images/X' ]] || fail "pty: '$got'"
    tmux -S "$socket" send-keys -t "$session" C-u 'zozo LOGO -lx' Tab '10' Space '-dit' Tab 'X'
    got=$(screen_line)
    [[ $got == '$ zozo LOGO -lx10 -dither X' ]] || fail "pty: '$got'"
    tmux -S "$socket" kill-server
else
    echo "SKIP: the pseudo-terminal part needs tmux"
fi

if ((failed)); then exit 1; fi
echo "completion: every line, complete -p and the pseudo-terminal as expected"
