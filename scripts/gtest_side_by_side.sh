#!/usr/bin/env bash
# gtest_side_by_side.sh JOBS PROGRAM [ARGS...]
# Runs the tests of a GoogleTest program that GTEST_FILTER selects (all when
# unset), each in a process of its own, at most JOBS at a time, and prints
# each test's whole output in the program's order. Exit status: 0 when every
# test ran and passed, 1 otherwise (also when none was selected). For a long
# suite of tests that mostly wait (GUI runs on an Xvfb of their own): one CTest
# entry that finishes in the time of its longest test instead of their sum.
set -uo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
jobs=$1
shift
program=$1
shift

# The selected tests, Suite.Name, in the program's order (the disabled ones
# are listed but do not run).
mapfile -t tests < <("$program" "$@" --gtest_list_tests | awk '
  /^[^ ]/ { suite = $1; next }
  /^  [^ ]/ && suite !~ /^DISABLED_/ && $1 !~ /^DISABLED_/ { print suite $1 }')
if [ ${#tests[@]} -eq 0 ]; then
  echo "no test selected in $program (GTEST_FILTER=${GTEST_FILTER-})" >&2
  exit 1
fi

out=$(mktemp -d "${TMPDIR:-/tmp}/side_by_side.XXXXXX")
trap 'rm -rf "$out"' EXIT
running=0
for i in "${!tests[@]}"; do
  # Wait for a free place.
  while [ "$running" -ge "$jobs" ]; do
    wait -n
    running=$((running - 1))
  done
  (
    status=0
    GTEST_FILTER=${tests[$i]} "$program" "$@" > "$out/$i.log" 2>&1 || status=$?
    echo "$status" > "$out/$i.status"
  ) &
  running=$((running + 1))
done
wait

failed=()
for i in "${!tests[@]}"; do
  status=$(cat "$out/$i.status" 2>/dev/null || echo "none")
  echo "==== ${tests[$i]} (exit status $status) ===="
  cat "$out/$i.log"
  [ "$status" = 0 ] || failed+=("${tests[$i]}")
done
echo "==== ${#tests[@]} tests side by side, ${#failed[@]} failed ===="
for t in "${failed[@]}"; do echo "FAILED: $t"; done
[ ${#failed[@]} -eq 0 ]
