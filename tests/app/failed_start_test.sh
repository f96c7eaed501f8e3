#!/bin/sh
# A start that fails (here the data folder names a file, as a damaged store would fail it too) must say why on
# stderr and in a window naming the data folder, leave the folder as it was, and end with status 1 once the
# window's Quit is pressed, instead of running on without a window. It registers nothing with the desktop (no
# autostart entry, no link handler) and logs why outside the data folder.
# Usage (on an X display with a window manager): failed_start_test.sh <path of the tesra program>
tesra=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: > "$scratch/not-a-folder"
mkdir -p "$scratch/damaged"
printf 'this is not a database, just some text that sqlite will refuse to read' > "$scratch/damaged/tesras.db"
# Every file of the folder with its contents.
snapshot() { (cd "$1" && find . -print0 | sort -z | xargs -0 ls -ld --time-style=+%s%N; find . -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(snapshot "$scratch/damaged")
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/share" XDG_CACHE_HOME="$scratch/cache"
for data in "$scratch/not-a-folder" "$scratch/damaged"; do
  TESRA_DATA_DIR="$data" XDG_RUNTIME_DIR="$scratch" timeout 60 "$tesra" 2> "$scratch/stderr" &
  pid=$!
  window=$(timeout 30 xdotool search --sync --name '^Tesra could not start$' | head -1)
  if [ -z "$window" ]; then echo "FAIL: no failure window with TESRA_DATA_DIR=$data"; kill $pid; exit 1; fi
  # Quit has the keyboard focus in that window.
  xdotool windowactivate --sync "$window"
  xdotool key Return
  wait $pid
  status=$?
  if [ "$status" -eq 124 ]; then echo "FAIL: still running after 60 s with TESRA_DATA_DIR=$data"; exit 1; fi
  if [ "$status" -ne 1 ]; then echo "FAIL: exit status $status with TESRA_DATA_DIR=$data"; exit 1; fi
  if ! grep -q "could not start" "$scratch/stderr"; then
    echo "FAIL: no error line with TESRA_DATA_DIR=$data"; cat "$scratch/stderr"; exit 1
  fi
done
after=$(snapshot "$scratch/damaged")
if [ "$before" != "$after" ]; then echo "FAIL: the damaged data folder was changed"; echo "$before"; echo "$after"; exit 1; fi
for registered in "$XDG_CONFIG_HOME/autostart/tesra.desktop" "$XDG_DATA_HOME/applications/tesra.desktop" \
                  "$XDG_CONFIG_HOME/mimeapps.list"; do
  if [ -e "$registered" ]; then echo "FAIL: a failed start wrote $registered"; exit 1; fi
done
if ! grep -q "could not start\|startup" "$XDG_CACHE_HOME/tesra/logs/tesra.log" 2>/dev/null; then
  echo "FAIL: the failed start was not logged in $XDG_CACHE_HOME/tesra/logs"; exit 1
fi
echo "ok"
