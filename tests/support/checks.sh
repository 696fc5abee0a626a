# Shared by the shell tests: `result STATUS WHAT` counts a check (0 = passed) and says it;
# `summary` prints the closing count and fails when any check failed.
passed=0 failed=0
result() {
  if [ "$1" -eq 0 ]; then echo "ok $2"; passed=$((passed + 1)); else echo "FAIL $2"; failed=$((failed + 1)); fi
}
summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
