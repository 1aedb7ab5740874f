#!/usr/bin/env bash
# test_build_time.sh [--cores LIST] [--jobs N] [--rev REV] [--no-ccache]
#                    [--build-only] [--keep] [REPO]
# Times the test command (scripts/test.sh) as a new user meets it: a fresh
# clone of REPO (default: this checkout) at REV (default HEAD) in a temporary
# folder, an empty compiler cache of its own there (or none with --no-ccache),
# every phase pinned to the cores LIST (taskset, default 0,1). The phases are
# those of scripts/test.sh: checks and configure, build, tests. Prints each
# phase's wall time and CPU time (user and system, children included).
# --build-only stops after the build; --keep leaves the folder (a full test
# build takes about 4 GB); --jobs sets the parallel jobs (default: one
# per core of LIST, as scripts/test.sh's nproc gives under taskset).
set -euo pipefail

cores=0,1
jobs=
rev=HEAD
ccache=1
build_only=0
keep=0
repo=
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --rev) rev=$2; shift 2 ;;
    --no-ccache) ccache=0; shift ;;
    --build-only) build_only=1; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) repo=$1; shift ;;
  esac
done
[ -n "$repo" ] || repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
repo=$(cd "$repo" && pwd)
commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}")

work=$(mktemp -d "${TMPDIR:-/tmp}/test_build_time.XXXXXX")
cleanup() { [ "$keep" = 1 ] && echo "kept: $work" || rm -rf "$work"; }
trap cleanup EXIT

git clone -q --no-local "$repo" "$work/src"
git -C "$work/src" checkout -q "$commit"
# The tests read the shared test models from ../shared/data.
if [ -d "$repo/../shared" ]; then
  ln -s "$(cd "$repo/../shared" && pwd)" "$work/shared"
fi

if [ "$ccache" = 1 ]; then
  export CCACHE_DIR="$work/ccache"
  mkdir -p "$CCACHE_DIR"
  unset CCACHE_DISABLE
else
  export CCACHE_DISABLE=1
fi
pin=(taskset -c "$cores")
[ -n "$jobs" ] || jobs=$("${pin[@]}" nproc)

cd "$work/src"
report=$work/times.txt
: > "$report"
# phase NAME COMMAND...: runs COMMAND pinned to the cores and records its times.
phase() {
  local name=$1; shift
  local t=$work/$name.time
  local status=0
  /usr/bin/time -o "$t" -f "%e %U %S" "${pin[@]}" "$@" > "$work/$name.log" 2>&1 || status=$?
  read -r wall user sys < <(tail -n 1 "$t")
  printf '%-10s wall %8.1f s   cpu %8.1f s (user %8.1f, sys %8.1f)   status %d\n' \
    "$name" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" "$user" "$sys" "$status" | tee -a "$report"
  if [ "$status" != 0 ]; then
    echo "$name failed; its last lines:" >&2
    tail -n 30 "$work/$name.log" >&2
  fi
  return 0
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "commit $commit, cores $cores, $jobs jobs, $([ "$ccache" = 1 ] && echo "empty ccache" || echo "no ccache")"
# The same commands as scripts/test.sh, phase by phase.
phase configure sh -c 'scripts/check_layers.sh && scripts/deps.sh &&
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRV_SANITIZE=ON -DRV_TESTS=ON -DRV_WERROR=ON'
phase build cmake --build build-test -j "$jobs"
steps=$(grep -o '^\[[0-9]*/[0-9]*\]' "$work/build.log" | tail -n 1 | tr -d '[]' | cut -d/ -f2)
echo "build steps ${steps:-?}, build-test $(du -sh build-test | cut -f1)" | tee -a "$report"
if [ "$build_only" = 0 ]; then
  # As scripts/test.sh does, where it has the tests' measured times.
  if [ -f scripts/test_costs.txt ] && [ ! -f build-test/Testing/Temporary/CTestCostData.txt ]; then
    mkdir -p build-test/Testing/Temporary
    cp scripts/test_costs.txt build-test/Testing/Temporary/CTestCostData.txt
  fi
  phase test env ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-test -j "$jobs" --output-on-failure --timeout 600
  grep -E 'tests passed|tests failed' "$work/test.log" | tee -a "$report" || true
fi
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
