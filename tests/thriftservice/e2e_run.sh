#!/bin/sh
# Runs inside the private network namespace: starts the staged service in the
# console, runs the client given as the remaining arguments, then stops the
# service with SIGTERM. Fails when the service ended before the client did.
# With --hold-port, another program holds that loopback port first.
#
#   e2e_run.sh [--hold-port PORT] STAGE CLIENT [ARGS...]
holder=
if [ "$1" = "--hold-port" ]; then
  /usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen()
open(sys.argv[2], "w").close()
time.sleep(3600)
' "$2" "$3/held" &
  holder=$!
  while [ ! -e "$3/held" ]; do sleep 0.02; done
  shift 2
fi
stage=$1
shift
cd "$stage" || exit 2
"$stage/VLService" >"$stage/stdout" 2>"$stage/stderr" &
pid=$!
"$@"
rc=$?
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the service ended before the client" >&2
  rc=1
fi
kill -TERM "$pid" 2>/dev/null
wait "$pid"
[ -n "$holder" ] && kill "$holder"
exit $rc
