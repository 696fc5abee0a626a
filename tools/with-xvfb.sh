#!/usr/bin/env bash
# Runs a command on an Xvfb display of its own (1280x1024, 24-bit, no TCP) and
# gives its status; the display goes with it.   tools/with-xvfb.sh COMMAND [ARG...]
# -noreset: the server keeps its state when its last client goes, so a client
# starting just then is not refused (or handed a server that is resetting).
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
exec {numbers}< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
display_number=""
read -r -t 30 display_number <&"$numbers" || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null' EXIT
DISPLAY=":$display_number" "$@"
