#!/usr/bin/env bash
# Builds the programs, converts a bundled sample with each converter, and
# shows it with kalve: in a window when there is a display, otherwise as a
# snapshot PNG of the screen at the key wait.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build
cmake -S . -B build >/dev/null  # tests and benchmarks only where their libraries are there
cmake --build build -j"${JOBS:-$(nproc)}" --target kalve VELDRAN MORVISK make_testcard
mkdir -p out
build/make_testcard 5 out/testcard.sc5
build/VELDRAN out/testcard.sc5 out/testcard.bmp && echo "out/testcard.bmp: SCREEN 5 test card as a 4-bit BMP"
build/MORVISK samples/IMAGE01.SC8 out/IMAGE01.bmp && echo "out/IMAGE01.bmp: samples/IMAGE01.SC8 as an 8-bit BMP"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -t 0 ]; then
  echo "kalve samples/IMAGE01.SC8 -9: press a key in the window to end"
  build/kalve samples/IMAGE01.SC8 -9
else
  DOSV_DISPLAY=none DOSV_SNAPSHOT=out/IMAGE01-kalve.png build/kalve samples/IMAGE01.SC8 -9 </dev/null
  echo "out/IMAGE01-kalve.png: what kalve -9 shows for samples/IMAGE01.SC8"
fi
