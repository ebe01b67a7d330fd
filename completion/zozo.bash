# bash completion for zozo                                    -*- shell-script -*-
#
# Completes the function keyword, the switches that fit the function, and file
# arguments: first the files of the kind the position takes (ROM images, pictures
# or folders), every file when none of that kind matches. Installed as
# share/bash-completion/completions/zozo; without the bash-completion package,
# source this file from ~/.bashrc.

# Function keyword -> the kind of each file argument, in order.
#   rom: ROM images and option ROMs (*.rom *.bin); picture: *.bmp *.png;
#   folder: folders only.
declare -gA _zozo_files=(
    [DARK]="rom rom"
    [LOGO]="rom picture rom"
    [VGA]="rom rom rom"
    [USER]="rom rom rom"
    [INFO]="rom"
    [GETLOGO]="rom picture"
    [GETVGA]="rom rom"
    [GETUSER]="rom rom"
    [DELUSER]="rom rom"
    [EXTRACT]="rom folder"
)

# Switch -> the functions it goes with ("*" for all), and its form: "flag" takes
# nothing, "value" is followed by its value without a space, a list of words
# is the values offered after the switch.
declare -gA _zozo_switch_functions=(
    [-b]="*" [-h]="*" [-?]="*" [-n]="*" [-s]="*" [-v]="*"
    [--help]="*" [--version]="*" [--json]="*" [--]="*"
    [--dry-run]="DARK LOGO VGA USER DELUSER"
    [-lx]="LOGO" [-ly]="LOGO" [-lp]="LOGO" [-dither]="LOGO" [-fit]="LOGO"
    [-ld]="LOGO GETLOGO"
    [-id]="USER GETUSER DELUSER" [-at]="GETUSER DELUSER"
    [-r]="USER" [-etyp]="USER" [-ltim]="USER" [-etim]="USER" [-la]="USER" [-ent]="USER"
)
declare -gA _zozo_switch_form=(
    [-lx]="value" [-ly]="value" [-id]="value" [-at]="value" [-r]="value"
    [-la]="value" [-ent]="value"
    [-etyp]="0 1 4"
    [-ltim]="0 1 2 3 4 5 6 7 8 9" [-etim]="0 1 2 3 4 5 6 7 8 9"
)

# Whether a word is a switch as zozo reads it: "-" forms, and "/" forms that
# hold no further "/" (so /v is a switch, /home/me/bios.rom a file).
_zozo_is_switch() {
    local word=${1,,} name
    [[ $word == -* ]] && return 0
    [[ $word == /* && $word != /*/* ]] || return 1
    word=-${word#/}
    for name in "${!_zozo_switch_functions[@]}"; do
        [[ $name == --* ]] && continue
        if [[ ${_zozo_switch_form[$name]:-flag} == flag ]]; then
            [[ $word == "$name" ]] && return 0
        elif [[ $word == "$name"* ]]; then
            return 0
        fi
    done
    return 1
}

# Files of a kind that start with $1 (folders always, for the way down), or,
# when no file of that kind matches, every file.
_zozo_complete_files() {
    local cur=$1 kind=$2 entry lower
    local -a found=() all=()
    compopt -o filenames 2>/dev/null
    mapfile -t all < <(compgen -f -- "$cur")
    if [[ $kind == folder ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
    fi
    for entry in "${all[@]}"; do
        lower=${entry,,}
        if [[ -d $entry ]]; then
            found+=("$entry")
        elif [[ $kind == rom && ($lower == *.rom || $lower == *.bin) ]] ||
             [[ $kind == picture && ($lower == *.bmp || $lower == *.png) ]]; then
            found+=("$entry")
        fi
    done
    local -i files_of_kind=0
    for entry in "${found[@]}"; do [[ -d $entry ]] || files_of_kind+=1; done
    if ((files_of_kind > 0)); then
        COMPREPLY=("${found[@]}")
    else
        COMPREPLY=("${all[@]}")
    fi
}

# Words of $2... that start with $1, compared without regard to case (as zozo
# reads keywords and switches), offered in the case of the letters typed so
# far when these are all of one case.
_zozo_matching() {
    local cur=$1 word
    shift
    local case=""
    if [[ $cur != "${cur,,}" && $cur == "${cur^^}" ]]; then
        case=upper
    elif [[ $cur != "${cur^^}" && $cur == "${cur,,}" ]]; then
        case=lower
    fi
    for word in "$@"; do
        if [[ ${word,,} == "${cur,,}"* ]]; then
            [[ $case == upper ]] && word=${word^^}
            [[ $case == lower ]] && word=${word,,}
            COMPREPLY+=("$word")
        fi
    done
}

_zozo() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()

    # The function keyword and the file arguments before the cursor.
    local fn="" word
    local -i files=0 i switches_end=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((!switches_end)) && [[ $word == -- ]]; then
            switches_end=1
        elif ((!switches_end)) && [[ -n $word ]] && _zozo_is_switch "$word"; then
            :
        elif [[ -z $fn ]]; then
            fn=${word^^}
            [[ -n ${_zozo_files[$fn]+set} ]] || fn="?"
        else
            files+=1
        fi
    done

    if ((!switches_end)) && [[ $cur == -* ]]; then
        local name form
        local -a offered=()
        for name in "${!_zozo_switch_functions[@]}"; do
            if [[ -z $fn || $fn == "?" || ${_zozo_switch_functions[$name]} == "*" ||
                  " ${_zozo_switch_functions[$name]} " == *" $fn "* ]]; then
                form=${_zozo_switch_form[$name]:-flag}
                # A switch typed in full with values to choose from: its values.
                if [[ $form != flag && $form != value && ${cur,,} == "$name"* ]]; then
                    for word in $form; do offered+=("$name$word"); done
                else
                    offered+=("$name")
                fi
            fi
        done
        mapfile -t offered < <(printf '%s\n' "${offered[@]}" | LC_ALL=C sort)
        _zozo_matching "$cur" "${offered[@]}"
        # A switch that takes a value gets no space after it.
        if ((${#COMPREPLY[@]} == 1)) && [[ ${_zozo_switch_form[${COMPREPLY[0],,}]:-flag} == value ]]; then
            compopt -o nospace 2>/dev/null
        fi
        return
    fi

    if [[ -z $fn ]]; then
        _zozo_matching "$cur" DARK LOGO VGA USER INFO GETLOGO GETVGA GETUSER DELUSER EXTRACT
        return
    fi
    [[ $fn == "?" ]] && return

    local -a kinds
    read -ra kinds <<<"${_zozo_files[$fn]}"
    ((files < ${#kinds[@]})) && _zozo_complete_files "$cur" "${kinds[files]}"
}

complete -F _zozo zozo
