#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with a throw-away, unlocked GNOME keyring, so keychain
# tests never touch the user's real secrets. The bus starts no service installed on the machine
# (session-bus.conf): the keyring is the one started here.
set -euo pipefail
if [ -z "${TESRA_IN_KEYRING:-}" ]; then
  export TESRA_IN_KEYRING=1
  exec dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- "$0" "$@"
fi
scratch=$(mktemp -d)
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/home/.local/share"
mkdir -p "$HOME" "$XDG_DATA_HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
echo -n "tesra-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
# The daemon registers on the bus and creates its login collection after --unlock returns. Wait for both:
# a first keychain call that comes too early activates a second, empty daemon and fails.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true &&
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
      org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Service string:Collections 2>/dev/null |
    grep -q collection/login && break
  sleep 0.05
done
status=0
"$@" || status=$?
rm -rf "$scratch"
exit $status
