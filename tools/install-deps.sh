#!/usr/bin/env bash
# Installs the Debian packages a step needs, when missing.
#   tools/install-deps.sh build   what building the programs needs (the demo's step)
#   tools/install-deps.sh test    that and what the tests, the fuzzing and the package need
set -euo pipefail

build=(cmake g++ make pkg-config libpng-dev libsdl2-dev)
test=(libgtest-dev libbenchmark-dev python3 python3-pil imagemagick xvfb xdotool x11-utils clang libclang-rt-dev
      valgrind strace dash man-db groff-base dpkg-dev gzip)
case "${1:-test}" in
  build) packages=("${build[@]}") ;;
  test) packages=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
