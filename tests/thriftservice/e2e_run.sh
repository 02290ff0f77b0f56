#!/bin/sh
# Runs inside the private network namespace: starts the staged service in the
# console, runs the client given as the remaining arguments, then stops the
# service with SIGTERM. Fails when the service ended before the client did.
#
#   e2e_run.sh STAGE CLIENT [ARGS...]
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
exit $rc
