#!/usr/bin/env bash
# Runs a test of a GL test program, and runs it once more when the test
# passed and only the leak check at the program's exit failed to stop the
# program's threads ("LeakSanitizer has encountered a fatal error": Mesa's
# and the toolkit's threads are many there). A failed test, a leak or any
# other sanitizer report is never run again.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  status=0
  "$@" >"$out" 2>&1 || status=$?
  cat "$out"
  if [ "$status" -ne 0 ] && [ "$attempt" -eq 1 ] &&
     grep -q "LeakSanitizer has encountered a fatal error" "$out" &&
     grep -q "^\[  PASSED  \]" "$out" &&
     ! grep -q -e "^\[  FAILED  \]" -e "ERROR: LeakSanitizer: detected memory leaks" \
       -e "ERROR: AddressSanitizer" -e "runtime error" "$out"; then
    echo "The leak check could not stop the threads at exit; the test runs once more."
    continue
  fi
  exit "$status"
done
