#!/usr/bin/env bash
# Builds everything and runs every test: the fuzz targets for a bounded time,
# the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the WebAssembly build's tests (under node and in headless Chromium, against
# the release build), the Windows build's (under wine), the DOS build's (in
# DOSBox and DOSBox-X), then the whole suite on the release build. The builds are the
# presets of CMakePresets.json: fuzz, sanitize, release, web, windows, dos.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=${JOBS:-$(nproc)}  # e.g. JOBS=4 tools/test.sh

echo "== fuzzing (libFuzzer, about a minute in all)"
JOBS=$jobs fuzz/run.sh "${DOSV_FUZZ_SECONDS:-7}"

echo "== sanitizer build (ASan + UBSan)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$jobs" >/dev/null
ctest --preset sanitize -j"$jobs"

echo "== release build"
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"

echo "== WebAssembly build (emscripten), compared with the release build"
export NODE_PATH=/usr/share/nodejs  # Debian's emscripten finds its node modules there
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs" >/dev/null
ctest --preset web -j"$jobs"

echo "== Windows build (mingw-w64), its tests under wine, compared with the release build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs" >/dev/null
ctest --preset windows

echo "== DOS build (clang -m16, GNU ld), its programs in DOSBox, compared with the release build"
cmake --preset dos >/dev/null
cmake --build --preset dos -j"$jobs" >/dev/null
ctest --preset dos

echo "== release suite"
ctest --preset release -j"$jobs"
