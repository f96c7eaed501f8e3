#!/usr/bin/env bash
# Runs a command on the current X display (xvfb-run's) as on a user's desktop: an EWMH window manager
# (openbox) that publishes the active window and the client list, and a private D-Bus session for the
# notification tests.
set -euo pipefail
if [ -z "${TESRA_IN_DESKTOP:-}" ]; then
  export TESRA_IN_DESKTOP=1
  exec dbus-run-session -- "$0" "$@"
fi
scratch=$(mktemp -d)
mkfifo "$scratch/ready"
# openbox runs its startup command once it manages the display (windows mapped before that are adopted
# differently). Nothing else may connect until then: the server resets when its last client leaves and drops
# a connection still being set up, so a client that came and went beside openbox's first connection left
# openbox with "Failed to open the display" and the tests on a bare display, where focus works but nothing
# names the active window.
openbox --sm-disable --startup "sh -c 'echo >\"\$0\"' '$scratch/ready'" >"$scratch/openbox.log" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; rm -rf "$scratch"' EXIT
exec 3<>"$scratch/ready"
# The read ends on openbox's signal; its one-second timeout only lets the loop notice an openbox that ended.
waited=0
until read -r -t 1 -u 3; do
  waited=$((waited + 1))
  if ! kill -0 "$wm" 2>/dev/null || [ "$waited" -ge 120 ]; then
    echo "with-x11-desktop: openbox did not start managing the display:" >&2
    cat "$scratch/openbox.log" >&2
    exit 1
  fi
done
exec 3<&-
status=0
"$@" || status=$?
if ! kill -0 "$wm" 2>/dev/null; then
  echo "with-x11-desktop: openbox ended during the run:" >&2
  cat "$scratch/openbox.log" >&2
fi
exit $status
