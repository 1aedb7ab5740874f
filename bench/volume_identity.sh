#!/usr/bin/env bash
# volume_identity.sh [--threads LIST] REFERENCE_MESHBENCH MODEL...
#
# Whether this build's meshbench transforms exactly as another build's does:
# both run on each model with each of these transforms and each thread count
# of LIST (meshbench --threads, default "1 8"), the result saved as binary STL:
#   meshbench --threads T --transform X --save-stl OUT MODEL
#   X: volume:1e6, volume:2000,xy, volume:50,z, scale:1.5,0.5,2,
#      rotate:30,1,2,3, move:1,-2,3, mirror:4,2
# and the saved STL, the exit code and the printed counts and values must be
# the same bytes (stage times and the peak memory left out). Each thread
# count of this build is also checked against this build on one thread.
# Prints one line per model and transform, "same" or "DIFF"; exits 1 when
# any differs.
# Environment: MESHBENCH (default build/bench/meshbench), built in Release
# when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
threads_list="1 8"
if [[ ${1-} == --threads ]]; then
  threads_list=$2
  shift 2
fi
[[ $# -ge 2 ]] || { echo "usage: bench/$script [--threads LIST] REFERENCE_MESHBENCH MODEL..." >&2; exit 2; }
reference=$1
shift
models=("$@")
meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$meshbench" meshbench

transforms=(volume:1e6 volume:2000,xy volume:50,z scale:1.5,0.5,2 rotate:30,1,2,3 move:1,-2,3 mirror:4,2)

# run PROGRAM THREADS TRANSFORM MODEL DIR: the run's results in DIR.
run() {
  local out=$5 rc=0
  rm -rf "$out"
  mkdir -p "$out"
  "$1" --threads "$2" --transform "$3" --save-stl "$out/o.stl" "$4" >"$out/stdout" 2>"$out/stderr" || rc=$?
  echo "$rc" >"$out/rc"
  sed -i -e '/^stage /d' -e '/^peak_mb /d' "$out/stdout"
}

status=0
for model in "${models[@]}"; do
  for x in "${transforms[@]}"; do
    verdict=same
    run "$meshbench" 1 "$x" "$model" "$tmp/one"
    for t in $threads_list; do
      run "$reference" "$t" "$x" "$model" "$tmp/reference"
      run "$meshbench" "$t" "$x" "$model" "$tmp/this"
      if ! diff -r "$tmp/reference" "$tmp/this" >/dev/null; then
        verdict="DIFF (threads $t:$({ diff -rq "$tmp/reference" "$tmp/this" || true; } | awk '{printf " %s", $2}'))"
        break
      fi
      if ! diff -r "$tmp/one" "$tmp/this" >/dev/null; then
        verdict="DIFF (threads $t against 1)"
        break
      fi
    done
    [[ $verdict == same ]] || status=1
    printf '%-5s %-16s %s (exit %s)\n' "$verdict" "$x" "$model" "$(cat "$tmp/this/rc")"
  done
done
exit $status
