# Bash completion for vlctl: its commands, and each command's options.
_vlctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="status import wait files show labels label tag untag note trash restore delete search pair settings roots help"
  local common="--address --json --wait --help"
  local cmd="" sub="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --address|--wait) ((i++)) ;;
      -*) ;;
      *) if [[ -z $cmd ]]; then cmd=${COMP_WORDS[i]}; elif [[ -z $sub ]]; then sub=${COMP_WORDS[i]}; fi ;;
    esac
  done
  case $prev in
    --address|--wait|--timeout|--limit|--label|--parent|--detail|--title|--text|--month|--from|--to|--sub) return 0 ;;
    --sort) COMPREPLY=($(compgen -W "date oldest id name size" -- "$cur")); return 0 ;;
    --svg) COMPREPLY=($(compgen -f -- "$cur")); return 0 ;;
    --path|--thumbs|--uploads) COMPREPLY=($(compgen -d -- "$cur")); return 0 ;;
  esac
  local opts=""
  case $cmd in
    "") COMPREPLY=($(compgen -W "$commands $common --version" -- "$cur")); return 0 ;;
    import) opts="--sub --detach --reread --verify"; [[ $cur != -* ]] && { COMPREPLY=($(compgen -d -- "$cur")); return 0; } ;;
    wait) opts="--timeout" ;;
    labels) opts="--months" ;;
    files) opts="--month --label --any --sort --limit --from --to --trash --missing --stale" ;;
    search) opts="--text --from --to --label --any --sort --limit --trash" ;;
    label)
      if [[ -z $sub ]]; then COMPREPLY=($(compgen -W "add rename delete $common" -- "$cur")); return 0; fi
      case $sub in add) opts="--parent --detail" ;; delete) opts="--with-children" ;; esac ;;
    tag|untag) opts="--label" ;;
    note) opts="--title --text" ;;
    delete) opts="--yes" ;;
    pair) opts="--text --svg --browser" ;;
    settings) opts="--thumbs --uploads" ;;
    roots)
      if [[ -z $sub ]]; then COMPREPLY=($(compgen -W "set $common" -- "$cur")); return 0; fi
      opts="--path --thumbs" ;;
    help) [[ -z $sub ]] && { COMPREPLY=($(compgen -W "$commands" -- "$cur")); return 0; } ;;
  esac
  COMPREPLY=($(compgen -W "$opts $common" -- "$cur"))
}
complete -F _vlctl vlctl
