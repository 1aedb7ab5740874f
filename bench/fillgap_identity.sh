#!/usr/bin/env bash
# fillgap_identity.sh [--cores LIST] REFERENCE_OPENBENCH MODEL...
#
# Whether this build fills gaps exactly as another build does: both run
#   openbench --fill-gaps MODEL OUT
# (open, Verify Shells with gaps, Fill Gap on every gap curve, Verify Shells
# again, the model written to OUT as the document saves it, stamps from a
# fixed clock) pinned to the cores LIST (a taskset list; default 2, one core:
# one thread; give several for the threaded runs). The written model, the
# counts and the exit code must be the same. Prints one line per model,
# "same" or "DIFF" with what differs; exits 1 when any differs.
# Environment: OPENBENCH (default build/bench/openbench), built in Release
# when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
identity_args "[--cores LIST] REFERENCE_OPENBENCH MODEL..." "$@"
openbench=${OPENBENCH:-$root/build/bench/openbench}
release_build "$openbench" openbench

status=0
for model in "${models[@]}"; do
  for side in reference this; do
    program=$openbench
    [[ $side == reference ]] && program=$reference
    out=$tmp/$side
    rm -rf "$out"
    mkdir -p "$out"
    rc=0
    taskset -c "$cores" "$program" --fill-gaps "$model" "$out/model.out" >"$out/stdout" 2>/dev/null || rc=$?
    echo "$rc" >"$out/rc"
    grep '^count ' "$out/stdout" >"$out/counts" || true
    rm "$out/stdout"
  done
  identity_verdict "$model"
done
exit $status
