#!/usr/bin/env bash
# valgrind memcheck on one run of each program and option: no error, no leak.
#   valgrind_runs.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for mode in 5 7 8; do "$build/make_testcard" "$mode" "$work/card.sc$mode"; done
passed=0 failed=0
check() {
  local name=$1; shift
  if DOSV_DISPLAY=none valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
       --errors-for-leak-kinds=definite,indirect "$@" </dev/null >"$work/out" 2>"$work/log"; then
    echo "ok $name"; passed=$((passed + 1))
  else
    echo "FAIL $name"; cat "$work/log"; failed=$((failed + 1))
  fi
}
# Every converter and view of the catalogue, on a test card of its kind; each program's usage.
catalogue() { python3 -c "import sys; sys.path.insert(0, '$(dirname "$0")/../support'); import catalogue; $1"; }
while read -r program kind to; do
  check "$program" "$build/$program" "$work/card.${kind,,}" "$work/out.$to"
done < <(catalogue 'print("\n".join(" ".join(c) for c in catalogue.CONVERTERS))')
while read -r program option kind; do
  check "$program $option" "$build/$program" "$work/card.${kind,,}" "$option"
done < <(catalogue 'print("\n".join(f"{p} {o} {k}" for p, o, k, _ in catalogue.VIEWS))')
for program in $(catalogue 'print(" ".join(catalogue.PROGRAMS))'); do check "$program usage" "$build/$program"; done
DOSV_SNAPSHOT="$work/shot.png" check "kalve -9 with snapshot" "$build/kalve" "$work/card.sc8" -9
# A picture above the empty rest of the screen: the zeros' own block after libdeflate's.
DOSV_SNAPSHOT="$work/shot.png" check "kalve -7 with snapshot" "$build/kalve" "$work/card.sc7" -7
# One run in a window, when there is a display (tools/with-xvfb.sh gives one).
if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
  valgrind -q --keep-debuginfo=yes --suppressions="$(dirname "$0")/valgrind-window.supp" --error-exitcode=99 \
    --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    "$build/kalve" "$work/card.sc8" -9 </dev/null >"$work/out" 2>"$work/log" &
  viewer=$!
  window=""
  for _ in $(seq 1 240); do  # this very process's window, never one left by an earlier run
    window=$(xdotool search --all --pid "$viewer" --onlyvisible --name "^kalve - card.sc8\$" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.25
  done
  sleep 1
  if [ -n "$window" ]; then
    xdotool key --window "$window" space 2>/dev/null
    xdotool keyup space 2>/dev/null  # the release may miss the closed window: the key must not stay down
  fi
  if wait "$viewer" && [ -n "$window" ]; then
    echo "ok kalve -9 in a window"; passed=$((passed + 1))
  else
    echo "FAIL kalve -9 in a window"; cat "$work/log"; failed=$((failed + 1))
    kill "$viewer" 2>/dev/null
  fi
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
