#!/usr/bin/env bash
# Checks the library ladder, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check_layers.sh
scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRV_SANITIZE=ON -DRV_TESTS=ON -DRV_WERROR=ON >/dev/null
cmake --build build-test -j "$jobs"
# A build that has not run its tests yet takes the long ones' times measured
# before (scripts/test_costs.txt), so that CTest starts them first instead of
# finishing with them; CTest keeps its own measures after the first run.
costs=build-test/Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp scripts/test_costs.txt "$costs"
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir build-test -j "$jobs" --output-on-failure --timeout 600 || status=$?
if [ "$status" -ne 0 ]; then
  echo "Why the failed tests failed (their first failure messages):"
  scripts/failure_digest.sh || true
fi
exit "$status"
