#!/bin/sh
# The committed pictures are exactly the ones the screenshot tool writes: none missing, none left over from a
# screen that is gone or renamed. The tool only names them (--list), so the check costs no rendering.
# Usage: screenshot_names_test.sh <tesra_screenshots program> <the committed screenshots folder>
tool=$1
folder=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! "$tool" --list > "$scratch/listed" 2> "$scratch/stderr"; then
  echo "FAIL: $tool --list failed"; cat "$scratch/stderr"; exit 1
fi
sort "$scratch/listed" > "$scratch/written"
ls "$folder" | sort > "$scratch/committed"
if ! diff "$scratch/written" "$scratch/committed" > "$scratch/diff"; then
  echo "FAIL: docs/screenshots differs from what tesra_screenshots writes (< written only, > committed only);"
  echo "render them again with: build/tools/tesra_screenshots docs/screenshots"
  cat "$scratch/diff"
  exit 1
fi
echo "ok: $(wc -l < "$scratch/written") pictures"
