#!/usr/bin/env bash
# Runs a command on the current X display (xvfb-run's) as on a user's desktop: an EWMH window manager
# (openbox) that publishes the active window and the client list, and a private D-Bus session for the
# notification tests, which starts no service installed on the machine (session-bus.conf).
set -euo pipefail
if [ -z "${TESRA_IN_DESKTOP:-}" ]; then
  export TESRA_IN_DESKTOP=1
  exec dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- "$0" "$@"
fi
scratch=$(mktemp -d)
mkfifo "$scratch/out"
# openbox runs its startup command once it manages the display (windows mapped before that are adopted
# differently); the command's output is openbox's own, read here through a pipe. Nothing else may connect
# until then: the server resets when its last client leaves and drops a connection still being set up, so a
# client that came and went beside openbox's first connection left openbox with "Failed to open the display"
# and the tests on a bare display, where focus works but nothing names the active window.
openbox --sm-disable --startup "echo ready" >"$scratch/out" 2>"$scratch/openbox.log" &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; rm -rf "$scratch"' EXIT
# A blocking read: openbox's line (its messages come before it), or the end of the pipe once openbox has ended.
# The pipe stays open for the whole run, so openbox never writes into a closed one (it quits on SIGPIPE).
exec 3<"$scratch/out"
ready=no
while read -r -u 3 line; do
  if [ "$line" = ready ]; then
    ready=yes
    break
  fi
  echo "$line" >>"$scratch/openbox.log"
done
if [ "$ready" != yes ]; then
  echo "with-x11-desktop: openbox ended before it managed the display:" >&2
  cat "$scratch/openbox.log" >&2
  exit 1
fi
status=0
"$@" 3<&- || status=$?
if ! kill -0 "$wm" 2>/dev/null; then
  echo "with-x11-desktop: openbox ended during the run:" >&2
  cat "$scratch/openbox.log" >&2
fi
exit $status
