#!/bin/sh
# The tests' private session bus starts no service installed on the machine. With activation, the first call to
# a name that nothing owns yet starts the machine's own program for it: a notification daemon so started holds
# org.freedesktop.Notifications, and a test's own notification server can no longer take the name.
# Runs inside the bus to check (tests/CMakeLists.txt wraps it as the X11 tests are wrapped).
bus() {
  method=$1
  shift
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "org.freedesktop.DBus.$method" "$@"
}
activatable=$(bus ListActivatableNames | sed -n 's/^ *string "\(.*\)"$/\1/p' | grep -vx org.freedesktop.DBus)
if [ -n "$activatable" ]; then
  echo "FAIL: the bus starts installed services:" $activatable; exit 1
fi
# A notification sent before any server runs, as the program may send one, is refused and leaves the name free.
dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
  org.freedesktop.Notifications.GetServerInformation >/dev/null 2>&1
if bus NameHasOwner string:org.freedesktop.Notifications | grep -q true; then
  echo "FAIL: a notification daemon took org.freedesktop.Notifications"; exit 1
fi
echo "ok"
