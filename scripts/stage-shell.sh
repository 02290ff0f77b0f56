#!/usr/bin/env bash
# Runs the staged service in the background and a shell beside it, in the same
# network namespace (scripts/run.sh --shell calls it there).
#
#   scripts/stage-shell.sh STAGE [SERVICE-ARGS...]
#
# The service gets a process group and a session of its own, so Ctrl-C in the
# shell never reaches it, and its console output goes to STAGE/logs/console.log.
# Once the console says "ready:" (or "not ready:") the shell starts, with vlctl
# on its PATH. Leaving the shell sends the service SIGTERM and waits for its end.
# Exit status: the shell's, or 1 when the service ended or never said ready.
set -uo pipefail
stage=$1
shift
cd "$stage" || exit 2
mkdir -p logs
console="$stage/logs/console.log"
: >"$console"
setsid "$stage/VLService" "$@" </dev/null >"$console" 2>&1 &
pid=$!

stop() {
  kill -0 "$pid" 2>/dev/null || return 0
  echo "stopping the service (SIGTERM to $pid)..."
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  echo "the service has stopped (exit $?)"
}
trap 'stop; exit 129' HUP
trap 'stop; exit 143' TERM
# Ctrl-C while the shell runs is the shell's: this script only goes on waiting.
trap ':' INT

# The ready line, or why the service is not ready, within 120 s.
line=
for _ in $(seq 1200); do
  line=$(grep -m1 -E '(^|\] )(not )?ready:' "$console" || true)
  [ -n "$line" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the service ended (exit $?) before it was ready; its output ($console):" >&2
    tail -n 20 "$console" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$line" ]; then
  echo "the service said neither ready nor not ready within 120 s; its output is in $console" >&2
  stop
  exit 1
fi
echo "$line"
gallery=$(printf '%s\n' "$line" | grep -o 'gallery http://[^;,]*' | cut -d' ' -f2)

# A browser for the gallery where there is a screen to show it on; else the
# command that opens one.
if [ -n "$gallery" ]; then
  browser=${BROWSER:-}
  if [ -z "$browser" ]; then
    for b in chromium chromium-browser firefox xdg-open; do
      command -v "$b" >/dev/null && { browser=$b; break; }
    done
  fi
  if [ -n "$browser" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    # The namespace's root is no root of the machine: chromium's sandbox needs that.
    extra=()
    case "$(basename "$browser")" in chromium*) [ "$(id -u)" = 0 ] && extra=(--no-sandbox) ;; esac
    setsid "$browser" "${extra[@]+"${extra[@]}"}" "$gallery" </dev/null >"$stage/logs/browser.log" 2>&1 &
    echo "the gallery: $gallery (opened in $browser)"
  else
    echo "the gallery: $gallery (no screen here; from this shell: ${browser:-chromium} $gallery)"
  fi
fi
echo "vlctl is on this shell's PATH (try: vlctl status); 'exit' stops the service."

rc="$stage/logs/shell.rc"
{
  [ -f "$HOME/.bashrc" ] && printf '. %q\n' "$HOME/.bashrc"
  printf 'PATH=%q:"$PATH"\n' "$stage"
  printf 'PS1="(vlservice) $PS1"\n'
} >"$rc"
VL_GALLERY=$gallery bash --rcfile "$rc" -i
status=$?
stop
exit "$status"
