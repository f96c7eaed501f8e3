#!/bin/sh
# The gallery starts on the surface its first --surface= names, in the light set when --light is given, and
# shows nothing of the desktop application: one window titled "Tesra" whose role names the surface and set.
# Usage (on an X display with a window manager): gallery_start_test.sh <path of the tesra program>
tesra=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
check() {
  expected=$1
  shift
  TESRA_DATA_DIR="$scratch/data" XDG_RUNTIME_DIR="$scratch" timeout 60 "$tesra" "$@" 2> "$scratch/stderr" &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tesra$' | head -1)
  if [ -z "$window" ]; then echo "FAIL: no gallery window for $*"; cat "$scratch/stderr"; kill $pid; exit 1; fi
  role=$(xprop -id "$window" WM_WINDOW_ROLE | sed -n 's/.*= "\(.*\)"/\1/p')
  kill $pid
  wait $pid 2>/dev/null
  if [ "$role" != "$expected" ]; then echo "FAIL: $* shows '$role', not '$expected'"; exit 1; fi
}
check "gallery/components/light" --gallery --surface=components --light
check "gallery/popup/dark" --gallery --surface=Components
check "gallery/lockError/dark" --gallery --surface=lockError --surface=lock
echo "ok"
