# bash completion for velt(1): its switches, then the archive (a name that
# ends in .olm or .exe, in any case), then the output directory.
# Only bash builtins, so it works with or without the bash-completion package.

_velt()
{
    local cur=${COMP_WORDS[COMP_CWORD]} word name i positional=0
    COMPREPLY=()
    # Switches may stand anywhere; only the other words say what comes next.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == -* ]] || ((++positional))
    done

    case $cur in
    -e*)
        COMPREPLY=($(compgen -W '-e -e437 -e737 -e775 -e850 -e852 -e855 -e857 -e860 -e861 -e862 -e863 -e865 -e866 -e869' -- "$cur"))
        return
        ;;
    -*)
        COMPREPLY=($(compgen -W '-o -n -q -k -g -c -l -t -j -e --help --version' -- "$cur"))
        # The password follows -g in the same word.
        [[ ${COMPREPLY[*]} == -g ]] && compopt -o nospace 2>/dev/null
        return
        ;;
    esac

    local IFS=$'\n'
    case $positional in
    0)
        compopt -o filenames 2>/dev/null
        for name in $(compgen -f -- "$cur"); do
            if [[ -d $name ]]; then
                COMPREPLY+=("$name")
            else
                case ${name,,} in
                *.olm | *.exe) COMPREPLY+=("$name") ;;
                esac
            fi
        done
        ;;
    1)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        ;;
    esac
}
complete -F _velt velt
