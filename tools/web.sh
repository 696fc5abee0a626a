#!/usr/bin/env bash
# Builds the web page (WebAssembly, with Debian's emscripten) into build-web/site
# and serves it on this machine only: open the address it prints.
#   tools/web.sh [PORT]      (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
tools/install-deps.sh web
export NODE_PATH=/usr/share/nodejs  # Debian's emscripten finds its node modules there
cmake --preset web -DDOSV_TESTS=OFF >/dev/null  # the page only; tools/test.sh builds its tests
cmake --build --preset web -j"${JOBS:-$(nproc)}" --target site >/dev/null
echo "The page: http://127.0.0.1:$port/   (for example http://127.0.0.1:$port/?file=samples/IMAGE01.SC8&cmd=kalve%20IMAGE01.SC8%20-9)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
