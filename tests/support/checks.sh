# Shared by the shell tests: `result STATUS WHAT` counts a check (0 = passed) and says it;
# `summary` prints the closing count and fails when any check failed; `sample_of SAMPLES_DIR KIND`
# the path of a bundled sample of a kind (its extension), the one the Python drivers take.
passed=0 failed=0
support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
result() {
  if [ "$1" -eq 0 ]; then echo "ok $2"; passed=$((passed + 1)); else echo "FAIL $2"; failed=$((failed + 1)); fi
}
summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
sample_of() {
  PYTHONPATH="$support" python3 -c \
    'import os, sys, catalogue; print(os.path.join(sys.argv[1], catalogue.sample(sys.argv[2], sys.argv[1])))' "$1" "$2"
}
