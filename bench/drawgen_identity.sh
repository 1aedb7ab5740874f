#!/usr/bin/env bash
# drawgen_identity.sh [--cores LIST] REFERENCE_DRAWBENCH MODEL...
#
# Whether this build's drawings are the same as another build's: both run
#   drawbench --rvd OUT.rvd MODEL
# pinned to the cores LIST (a taskset list; default 2, one core: one thread;
# give several for the threaded runs), and the .rvd files must be the same
# byte for byte once the time stamps are masked (any 4 bytes that read as a
# little-endian second count within the runs' time window), with the same
# exit code and the same counts. A model the reference cannot open counts as
# same when this build fails the same way. Prints one line per model, "same",
# "DIFF" or "FAIL"; exits 1 when any differs.
# Environment: DRAWBENCH (default build/bench/drawbench), built in Release
# when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
identity_args "[--cores LIST] REFERENCE_DRAWBENCH MODEL..." "$@"
drawbench=${DRAWBENCH:-$root/build/bench/drawbench}
release_build "$drawbench" drawbench

status=0
for model in "${models[@]}"; do
  t0=$(date +%s)
  for side in reference this; do
    program=$drawbench
    [[ $side == reference ]] && program=$reference
    rc=0
    rm -f "$tmp/$side.rvd"
    taskset -c "$cores" "$program" --rvd "$tmp/$side.rvd" "$model" >"$tmp/$side.out" 2>/dev/null || rc=$?
    echo "rc $rc" >>"$tmp/$side.out"
    # stage lines and the peak memory vary from run to run
    grep -v -e '^stage ' -e '^peak_mb ' "$tmp/$side.out" >"$tmp/$side.counts" || true
    [[ -f $tmp/$side.rvd ]] || : >"$tmp/$side.rvd"
  done
  t1=$(date +%s)
  if ! diff -q "$tmp/reference.counts" "$tmp/this.counts" >/dev/null; then
    echo "DIFF  $model: counts or exit code"
    status=1
    continue
  fi
  if python3 - "$tmp/reference.rvd" "$tmp/this.rvd" "$t0" "$t1" <<'PY'
import sys
lo, hi = int(sys.argv[3]) - 5, int(sys.argv[4]) + 120
def masked(path):
    d = bytearray(open(path, "rb").read())
    for k in range(len(d) - 3):
        v = int.from_bytes(d[k:k + 4], "little")
        if lo <= v <= hi:
            d[k:k + 4] = b"\0\0\0\0"
    return bytes(d)
sys.exit(0 if masked(sys.argv[1]) == masked(sys.argv[2]) else 1)
PY
  then
    echo "same  $model ($(grep -c . "$tmp/this.counts") count lines, $(stat -c %s "$tmp/this.rvd") bytes)"
  else
    echo "DIFF  $model: .rvd bytes"
    status=1
  fi
done
exit $status
