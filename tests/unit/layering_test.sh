#!/usr/bin/env bash
# The layer check passes on the tree and fails on a copy with a header planted
# outside its folder's layer: a host's in the machine or a program, an OS
# header in the machine or the hosts' core, one host's in another, either PC's
# in the PC's interface, the devices' in the bus.
#   layering_test.sh SOURCE_DIR
set -uo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { cmake -DSOURCE_DIR="$1" -P "$src/cmake/check_layers.cmake" >"$work/log" 2>&1; }
. "$(dirname "$0")/../support/checks.sh"
check "$src"; status=$?
result $status "the tree keeps its layers"
[ $status -eq 0 ] || cat "$work/log"
for planted in 'platform/vga/vga.cpp:#include "platform/host/linux/window.h"' 'platform/machine.cpp:#include <png.h>' \
               'platform/vga/video_memory.cpp:#include <sys/mman.h>' 'platform/machine.cpp:# include <unistd.h>' \
               'platform/host/windows/start.cpp:#include "platform/host/linux/window.h"' \
               'platform/host/web/start.cpp:#include "platform/host/windows/win.h"' \
               'platform/host/linux/start.cpp:#include <windows.h>' 'platform/host/core/snapshot.cpp:#include <unistd.h>' \
               'platform/host/core/title.cpp:#include "platform/host/posix/disk.h"' \
               'viewer/kalve.cpp:#  include <SDL.h>' 'converters/veldran.cpp:#if defined(DOSV_REAL_PC)' \
               'platform/real_pc/dos.cpp:#include "platform/machine.h"' 'platform/pc.h:#include "platform/real_pc/ports.h"' \
               'platform/dos.h:#include "platform/machine.h"' 'platform/bus.h:#include "platform/devices.h"' \
               'platform/host/thumbnailer/main.cpp:#include "platform/host/linux/plane_memory.h"'; do
  file=${planted%%:*} line=${planted#*:}
  rm -rf "$work/tree"; mkdir -p "$work/tree"
  cp -r "$src/platform" "$src/format" "$src/converters" "$src/viewer" "$work/tree/"
  printf '%s\n' "$line" >>"$work/tree/$file"
  check "$work/tree"; status=$?
  result $((status == 0)) "$line in $file is refused"
  grep -q "$file" "$work/log"; result $? "the refusal names $file"
done
summary
