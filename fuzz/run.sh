#!/usr/bin/env bash
# Builds the fuzz targets with clang, runs each over its regression corpus
# (fuzz/corpus/TARGET: every input once), then fuzzes each for SECONDS
# (default 7) from that corpus, test cards and the bundled samples.
#   fuzz/run.sh [SECONDS]       e.g. fuzz/run.sh 3600 for a long run; findings land in build-fuzz/
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-7}
build=build-fuzz  # the fuzz preset's folder
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${JOBS:-$(nproc)}" >/dev/null
seeds="$build/seeds"
mkdir -p "$seeds"
for mode in 5 7 8; do "$build/make_testcard" "$mode" "$seeds/card.sc$mode"; done
"$build/make_testcard" 5 "$seeds/short.sc5" 27200
cp samples/*.SC? samples/*.sc? "$seeds/"
failed=0
while read -r target; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  log="$build/$target.log"
  if ! "$build/fuzz/fuzz_$target" fuzz/corpus/"$target"/* </dev/null >"$log" 2>&1; then
    echo "fuzz $target: the regression corpus FAILS, see $log"; tail -30 "$log"; failed=1
    continue
  fi
  if "$build/fuzz/fuzz_$target" "$corpus" fuzz/corpus/"$target" "$seeds" -max_total_time="$seconds" -max_len=70000 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/" </dev/null >"$log" 2>&1; then
    runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "fuzz $target: ${runs:-?} executions in ${seconds} s, no finding"
  else
    echo "fuzz $target: FINDING, see $log"; tail -30 "$log"; failed=1
  fi
done <"$build/fuzz/targets.txt"
exit $failed
