#!/usr/bin/env bash
# Cross-builds the Windows programs with Debian's mingw-w64: build-win/kalve.exe,
# VELDRAN.exe and MORVISK.exe (each a single file, no DLL beside it) and the
# release download build-win/kalve-VERSION-windows.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh windows
cmake --preset windows -DDOSV_TESTS=OFF >/dev/null  # the programs only; tools/test.sh builds the tests
cmake --build --preset windows -j"${JOBS:-$(nproc)}" >/dev/null
ls -l build-win/*.exe build-win/*.zip
