#!/bin/sh
# The include check passes includes that follow a declared edge, directly or through another layer, and fails an
# include against an edge, naming the file, the include and the missing edge.
# Usage: check_includes_test.sh <scripts/check-includes>
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/src/low" "$scratch/src/mid" "$scratch/src/top/skipped"
printf 'low\tlow\t\t\nmid\tmid\t\tlow\ntop\ttop\t/top/skipped/\tmid\n' > "$scratch/layers.tsv"
printf '#pragma once\n' > "$scratch/src/low/a.h"
printf '#include "low/a.h"\n' > "$scratch/src/mid/b.h"
printf '#include "low/a.h"\n#include "mid/b.h"\n#include "c.h"\n#include <vector>\n' > "$scratch/src/top/c.cpp"
printf '#pragma once\n' > "$scratch/src/top/c.h"
# Outside every layer: not checked.
printf '#include "top/c.h"\n' > "$scratch/src/top/skipped/main.cpp"
if ! "$check" "$scratch/layers.tsv" "$scratch/src" > "$scratch/out" 2>&1; then
  echo "FAIL: includes along declared edges were refused"; cat "$scratch/out"; exit 1
fi
printf '#pragma once\n#include "top/c.h"\n' > "$scratch/src/mid/b.h"
if "$check" "$scratch/layers.tsv" "$scratch/src" > "$scratch/out" 2>&1; then
  echo "FAIL: an include against the edges passed"; exit 1
fi
if ! grep -q 'src/mid/b.h:2: includes "top/c.h" of top, but mid does not depend on top' "$scratch/out"; then
  echo "FAIL: the report does not name the file, the include and the edge:"; cat "$scratch/out"; exit 1
fi
echo "ok"
