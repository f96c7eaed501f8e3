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
# The id of the failure window of the program with process id $1 once it is mapped, or nothing after 30 s.
# xdotool's search reads every window on the display, and a window gone between the listing and the read (the
# program's own short-lived windows at start-up, the window manager's frames, the windows of the program that ended
# before, which a loaded X server may still list) ends this xdotool with X's BadWindow instead of a match: such a
# look only counts as "not yet", and the next one is made (--sync would keep looking, but not past such an error).
# The process id tells this start's window from a window the previous start left on the list.
failure_window() {
  deadline=$(($(date +%s) + 30))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    found=$(xdotool search --all --onlyvisible --pid "$1" --name '^Tesra could not start$' 2>>"$scratch/search" |
      head -1)
    if [ -n "$found" ]; then echo "$found"; return; fi
    # Looks a little apart spare a loaded machine; each one waits on the window, not on a time.
    sleep 0.1
  done
}
# The process id of the program `timeout` (process $1) started, once it has started it.
program_of() {
  deadline=$(($(date +%s) + 30))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    child=$(pgrep -P "$1" | head -1)
    if [ -n "$child" ]; then echo "$child"; return; fi
    sleep 0.1
  done
}
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/share" XDG_CACHE_HOME="$scratch/cache"
for data in "$scratch/not-a-folder" "$scratch/damaged"; do
  TESRA_DATA_DIR="$data" XDG_RUNTIME_DIR="$scratch" timeout 60 "$tesra" 2> "$scratch/stderr" &
  pid=$!
  program=$(program_of $pid)
  window=$(failure_window "$program")
  if [ -z "$window" ]; then
    echo "FAIL: no failure window with TESRA_DATA_DIR=$data"; cat "$scratch/search"; kill $pid; exit 1
  fi
  # Quit has the keyboard focus in that window.
  if ! timeout 20 xdotool windowactivate --sync "$window"; then
    echo "FAIL: the failure window never came to the front with TESRA_DATA_DIR=$data"; kill $pid; exit 1
  fi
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
