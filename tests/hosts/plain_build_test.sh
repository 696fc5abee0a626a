#!/usr/bin/env bash
# The plain CMake build with only a compiler and CMake: GoogleTest,
# Google Benchmark, libpng, the SDL2 and the libchafa headers hidden from it, tests off. Its programs
# convert a sample byte for byte as the main build's do, and view one headless.
#   plain_build_test.sh SOURCE_DIR MAIN_BUILD_DIR
set -uo pipefail
src=$1 main=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/checks.sh"

cmake -S "$src" -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DSDL2_HEADERS=SDL2_HEADERS-NOTFOUND -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON \
  >"$work/configure.log" 2>&1
result $? "cmake -S . -B build configures without GoogleTest, Google Benchmark, libpng, SDL2 and libchafa"
grep -q "window (SDL2 headers): no; terminal pictures (libchafa headers): no; tests: no; benchmarks: no" \
  "$work/configure.log"
result $? "configure says what it found: $(grep -o 'kalve [0-9.]*:.*' "$work/configure.log")"
cmake --build "$work/build" -j"$(nproc)" >"$work/build.log" 2>&1
result $? "cmake --build build builds"
[ -x "$work/build/kalve" ] && [ -x "$work/build/VELDRAN" ] && [ -x "$work/build/MORVISK" ]
result $? "the three programs are built"

export DOSV_DISPLAY=none
sc5=$(sample_of "$src/samples" SC5) sc8=$(sample_of "$src/samples" SC8)
"$work/build/VELDRAN" "$sc5" "$work/plain5.bmp" && \
  "$main/VELDRAN" "$sc5" "$work/main5.bmp" && cmp -s "$work/plain5.bmp" "$work/main5.bmp"
result $? "VELDRAN converts a sample as the main build does"
"$work/build/MORVISK" "$sc8" "$work/plain8.bmp" && \
  "$main/MORVISK" "$sc8" "$work/main8.bmp" && cmp -s "$work/plain8.bmp" "$work/main8.bmp"
result $? "MORVISK converts a sample as the main build does"
DOSV_SNAPSHOT="$work/plain.png" "$work/build/kalve" "$sc8" -9 </dev/null >"$work/out" 2>&1 && \
  DOSV_SNAPSHOT="$work/main.png" "$main/kalve" "$sc8" -9 </dev/null && \
  [ ! -s "$work/out" ] && cmp -s "$work/plain.png" "$work/main.png"
result $? "kalve -9 views a sample headless, its snapshot as the main build's"
summary
