#!/bin/sh
# Runs beside the service in its namespace: vlctl import on a real terminal
# (a tmux pane 100 columns wide), its bytes recorded with pipe-pane. First a
# run followed to its end, then one stopped with Ctrl-C after a few redraws.
#
#   vlctl_tmux.sh VLCTL STAGE OUT
vlctl=$1
stage=$2
out=$3
mkdir -p "$out"
tm="tmux -S $out/tmux.sock -f /dev/null"  # a server of its own, its socket in the test folder
n=0
until "$vlctl" status >/dev/null 2>&1; do
  n=$((n + 1)); [ $n -gt 400 ] && { echo "no service" >&2; exit 1; }
  sleep 0.05
done

# Waits until the pane of session $3 shows $1 (at most 90 s); leaves the
# screen in $out/$2.
wait_for() {
  n=0
  while :; do
    $tm capture-pane -t "$3" -p > "$out/$2"
    grep -q "$1" "$out/$2" && return 0
    n=$((n + 1)); [ $n -gt 900 ] && { echo "the pane never showed $1" >&2; cat "$out/$2" >&2; return 1; }
    sleep 0.1
  done
}

# run NAME FOLDER: a session of its own (the server stays up between them)
# whose pane starts vlctl import once the recording runs.
run() {
  rm -f "$stage/go"
  $tm new-session -d -x 100 -y 24 -s "$1" \
    "cd '$stage'; while [ ! -e go ]; do sleep 0.05; done; '$vlctl' import '$2'; echo EXIT=\$?; sleep 120"
  $tm pipe-pane -t "$1" -o "cat > '$out/$1.bytes'"
  touch "$stage/go"
}

rc=0
run follow slowmedia
wait_for "EXIT=" follow.screen follow || rc=1
run stop slowmore
# Ctrl-C once the line has been redrawn a few times.
n=0
until [ -e "$out/stop.bytes" ] && [ "$(tr -cd '\r' < "$out/stop.bytes" | wc -c)" -ge 4 ]; do
  n=$((n + 1)); [ $n -gt 600 ] && { echo "no redraws to stop" >&2; rc=1; break; }
  sleep 0.1
done
$tm send-keys -t stop C-c
wait_for "EXIT=" stop.screen stop || rc=1
"$vlctl" status > "$out/status-after-stop.txt" 2>&1 || rc=1

# The files on a terminal 40 columns wide, newest first: no row wraps.
$tm new-session -d -x 40 -y 24 -s narrow "cd '$stage'; '$vlctl' files --limit 5; echo EXIT=\$?; sleep 120"
wait_for "EXIT=" narrow.screen narrow || rc=1
# A listing longer than the screen goes through the pager (less -FRX), which q ends.
$tm new-session -d -x 100 -y 5 -s pager "cd '$stage'; PAGER= '$vlctl' files; echo EXIT=\$?; sleep 120"
wait_for "^:" pager.screen pager || rc=1
$tm send-keys -t pager q
wait_for "EXIT=" pager-after.screen pager || rc=1

# The label tree, then with the month groupings.
$tm new-session -d -x 100 -y 40 -s labels "'$vlctl' labels; echo EXIT=\$?; sleep 120"
wait_for "EXIT=" labels.screen labels || rc=1
$tm new-session -d -x 100 -y 60 -s months "'$vlctl' labels --months; echo EXIT=\$?; sleep 120"
wait_for "EXIT=" months.screen months || rc=1

# The pairing code as the terminal shows it.
$tm new-session -d -x 100 -y 40 -s pair "'$vlctl' pair --text; echo EXIT=\$?; sleep 120"
wait_for "EXIT=" pair.screen pair || rc=1
$tm kill-server
exit $rc
