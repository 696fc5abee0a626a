#!/usr/bin/env bash
# Builds everything and runs every test: the fuzz targets for a bounded time,
# the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the whole suite on the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)

echo "== fuzzing (libFuzzer, about a minute in all)"
fuzz/run.sh "${DOSV_FUZZ_SECONDS:-7}"

echo "== sanitizer build (ASan + UBSan)"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOSV_SANITIZE=ON -DDOSV_TESTS=ON -DDOSV_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs" >/dev/null
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  ctest --test-dir build-sanitize -j"$jobs" --output-on-failure

echo "== release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DDOSV_TESTS=ON -DDOSV_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure
