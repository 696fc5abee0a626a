#!/usr/bin/env bash
# Builds the DOS programs with Debian's clang and binutils: build-dos/KALVE.COM,
# VELDRAN.COM and MORVISK.COM (each one 64 KiB segment: code, data and stack)
# and the download build-dos/kalve-VERSION-dos.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh dos
cmake --preset dos -DDOSV_TESTS=OFF >/dev/null  # the programs only; tools/test.sh builds the tests
cmake --build --preset dos -j"${JOBS:-$(nproc)}" >/dev/null
ls -l build-dos/*.COM build-dos/*.zip
