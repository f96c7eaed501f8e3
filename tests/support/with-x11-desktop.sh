#!/usr/bin/env bash
# Runs a command on the current X display (xvfb-run's) as on a user's desktop: an EWMH window manager
# (openbox) that publishes the active window and the client list, and a private D-Bus session for the
# notification tests.
set -euo pipefail
if [ -z "${TESRA_IN_DESKTOP:-}" ]; then
  export TESRA_IN_DESKTOP=1
  exec dbus-run-session -- "$0" "$@"
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# Windows mapped before the manager runs are managed differently; start the tests once it is up.
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
status=0
"$@" || status=$?
exit $status
