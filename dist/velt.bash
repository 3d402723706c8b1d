# bash completion for velt(1): its switches, then the archive (a name that
# ends in .olm or .exe, in any case), then the output directory.
# bash-completion loads this file and lends its helpers; a bash without it
# can source the file (from ~/.bashrc, say), and plain builtins do the same.

# Without bash-completion: the words of the line up to the cursor. Bash
# splits words at : and = too, so those pieces are joined again wherever
# the line has no blank between them. Redirections and their targets are
# no words of the command; redirect is set when the cursor is on a target.
_velt_words()
{
    local line=${COMP_LINE:0:COMP_POINT} word i n=-1 joined=()
    for ((i = 0; i <= COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((i == 0)) || [[ $line == [[:blank:]]* ]]; then
            line=${line#"${line%%[![:blank:]]*}"}
            joined[++n]=
        fi
        if ((i == COMP_CWORD)); then
            joined[n]+=$line
        else
            joined[n]+=$word
            line=${line:${#word}}
        fi
    done
    words=() cword=-1 redirect=
    for ((i = 0; i <= n; i++)); do
        word=${joined[i]}
        case $word in
        [\<\>]* | [0-9\&][\<\>]*)
            if [[ $word == *[\<\>\&\|] ]]; then
                ((i < n)) || { redirect=1; break; }
                ((++i))
            fi
            ((i < n)) || redirect=1
            continue
            ;;
        esac
        words[++cword]=$word
    done
    cur=${words[cword]}
}

_velt()
{
    local cur prev words cword redirect word i positional=0
    COMPREPLY=()
    if declare -F _init_completion >/dev/null; then
        # It completes a redirection's target itself.
        _init_completion -n := || return
    else
        _velt_words
        if [[ $redirect ]]; then
            compopt -o filenames 2>/dev/null
            local IFS=$'\n'
            COMPREPLY=($(compgen -f -- "${COMP_WORDS[COMP_CWORD]}"))
            return
        fi
    fi
    # Switches may stand anywhere; only the other words say what comes next.
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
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
        COMPREPLY=($(compgen -f -X '!*.[Oo][Ll][Mm]' -- "$cur"; compgen -f -X '!*.[Ee][Xx][Ee]' -- "$cur"
            compgen -d -- "$cur"))
        ;;
    1)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        ;;
    esac

    # Bash puts an answer in place of what follows the word's last : or =.
    local breaks=${COMP_WORDBREAKS//[^:=]/}
    if [[ -n $breaks && $cur == *["$breaks"]* ]]; then
        local head=${cur%"${cur##*["$breaks"]}"}
        COMPREPLY=("${COMPREPLY[@]#"$head"}")
    fi
}
complete -F _velt velt
