#!/bin/sh
# Runs beside the service in its namespace: imports MEDIA with vlctl, then
# vlctl show of each file on a real terminal (a tmux pane 160 columns wide),
# its screen captured and its bytes recorded with pipe-pane.
#
#   vlctl_camera_tmux.sh VLCTL MEDIA OUT
vlctl=$1
media=$2
out=$3
mkdir -p "$out"
tm="tmux -S $out/tmux.sock -f /dev/null"
n=0
until "$vlctl" status >/dev/null 2>&1; do
  n=$((n + 1)); [ $n -gt 400 ] && { echo "no service" >&2; exit 1; }
  sleep 0.05
done
"$vlctl" import "$media" > "$out/import.txt" 2>&1 || { cat "$out/import.txt" >&2; exit 1; }
"$vlctl" files --json > "$out/files.json" || exit 1

# show ID NAME: vlctl show ID in a pane of its own; the screen goes to NAME.screen.
show() {
  $tm new-session -d -x 160 -y 40 -s "$2" "while [ ! -e '$out/go-$2' ]; do sleep 0.05; done; '$vlctl' show $1; echo EXIT=\$?; sleep 120"
  $tm pipe-pane -t "$2" -o "cat > '$out/$2.bytes'"
  touch "$out/go-$2"
  n=0
  while :; do
    $tm capture-pane -t "$2" -p > "$out/$2.screen"
    grep -q "EXIT=" "$out/$2.screen" && return 0
    n=$((n + 1)); [ $n -gt 300 ] && { echo "vlctl show $1 never ended" >&2; cat "$out/$2.screen" >&2; return 1; }
    sleep 0.1
  done
}

rc=0
for id in 1 2 3; do
  show $id "show-$id" || rc=1
  "$vlctl" show $id --json > "$out/show-$id.json" 2>&1 || rc=1
done
$tm kill-server
exit $rc
