#!/usr/bin/env bash
# The layer check passes on the tree and fails on a copy with a host header
# included in a machine file and in a program file.
#   layering_test.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { cmake -DSOURCE_DIR="$1" -P "$src/cmake/check_layers.cmake" >"$work/log" 2>&1; }
passed=0 failed=0
result() { if [ "$1" = "$2" ]; then echo "ok $3"; passed=$((passed + 1)); else echo "FAIL $3"; cat "$work/log"; failed=$((failed + 1)); fi; }
check "$src"; result $? 0 "the tree keeps its layers"
for planted in 'platform/vga/vga.cpp:#include "platform/host/window.h"' 'platform/machine.cpp:#include <png.h>' \
               'viewer/kalve.cpp:#  include <SDL.h>'; do
  file=${planted%%:*} line=${planted#*:}
  rm -rf "$work/tree"; mkdir -p "$work/tree"
  cp -r "$src/platform" "$src/format" "$src/converters" "$src/viewer" "$work/tree/"
  printf '%s\n' "$line" >>"$work/tree/$file"
  check "$work/tree"; status=$?
  result $((status != 0)) 1 "$line in $file is refused"
  grep -q "$file" "$work/log" || { echo "FAIL the refusal names $file"; failed=$((failed + 1)); }
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
