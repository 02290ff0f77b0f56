#!/bin/bash
# Sources vlctl's bash completion and completes as a person pressing Tab would.
# $1: the repository, $2: the vlctl binary.
set -u
src=$1 vlctl=$2
fail=0
source "$src/client/completion/vlctl.bash" || { echo "cannot source vlctl.bash"; exit 1; }
registered=$(complete -p vlctl) || { echo "no completion for vlctl"; exit 1; }
[[ $registered == "complete -F _vlctl vlctl" ]] || { echo "complete -p vlctl: $registered"; fail=1; }

# Completes the words of a line ending in its last word; prints the replies.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _vlctl vlctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
expect() {
  local want=$1; shift
  local got; got=$(complete_line "$@")
  [[ $got == "$want" ]] || { echo "vlctl ${*:2}<TAB>: got '$got', want '$want'"; fail=1; }
}
expect "files " vlctl fi
expect "label labels " vlctl label
expect "--limit " vlctl files --lim
expect "date " vlctl files --sort da
expect "--with-children " vlctl label delete x --wi
expect "--label --limit " vlctl search --from 2021-12-24 --l
expect "--address " vlctl --address 127.0.0.1:1 st --addr
expect "set " vlctl roots s

# Every command vlctl lists is completed, and every command completed exists.
listed=$("$vlctl" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }' | sort | tr '\n' ' ')
completed=$(complete_line vlctl "" | tr ' ' '\n' | grep -v '^-' | grep . | sort | tr '\n' ' ')
[[ $listed == "$completed" ]] || { echo "commands: vlctl --help lists '$listed', completion gives '$completed'"; fail=1; }
# Every option a command's help shows is completed for it.
for cmd in $listed; do
  [[ $cmd == help ]] && continue
  for opt in $("$vlctl" $cmd --help | grep -oE '^ +(-h,)?--[a-z-]+' | sed 's/.*--/--/' | sort -u); do
    [[ $opt == --version ]] && continue
    got=$(complete_line vlctl $cmd "$opt")
    [[ " $got" == *" $opt "* ]] || { echo "vlctl $cmd $opt<TAB>: '$got'"; fail=1; }
  done
done
exit $fail
