#!/bin/bash
# The man page made at build time names vlctl, its version and every command.
# $1: the man page, $2: the vlctl binary.
set -u
page=$1 vlctl=$2
fail=0
[[ -s $page ]] || { echo "no man page at $page"; exit 1; }
version=$("$vlctl" --version)
grep -q "^\.TH VLCTL \"1\" .*\"$version\"" "$page" || { echo "no .TH line naming $version"; fail=1; }
grep -q '^vlctl \\- ' "$page" || { echo "no NAME line"; fail=1; }
for cmd in $("$vlctl" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }'); do
  grep -q "^$cmd\$" "$page" || { echo "the page does not list $cmd"; fail=1; }
done
exit $fail
