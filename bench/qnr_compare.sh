#!/usr/bin/env bash
# qnr_compare.sh [--pairs N] MODEL...
#
# The QNR round trip against the open it follows, as whole meshbench
# processes in pairs that alternate which goes first (one warm-up pair, then
# N pairs, default 5): `--until open` (open only) and `--only
# open,qnr_write,qnr_read` (open, then Save As ".qnr" and the file read back).
# Prints the medians of wall time and peak memory, the medians of the
# pair-by-pair ratios (round trip / open only), the median of (round-trip
# wall - open-only wall) / open-only open stage (what the QNR write and read
# add to the process, in opens), and the median in-process stage ratio
# (qnr_write + qnr_read) / open. Environment: MESHBENCH (default
# build/bench/meshbench, built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] MODEL..." "$@"
need_peers

bench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$bench" meshbench

stage() { awk -v s="$1" '$1=="stage" && $2==s {print $3}' "$2"; }

# run NAME ARGS...: one whole process on $model; appends "wall peak_kb open
# qnr_write qnr_read" to $tmp/NAME
run() {
  local name=$1; shift
  : >"$tmp/wall_peak"
  timed "$tmp/wall_peak" "$tmp/out" "$bench" "$@" "$model"
  local w r
  w=$(stage qnr_write "$tmp/out"); r=$(stage qnr_read "$tmp/out")
  echo "$(cat "$tmp/wall_peak") $(stage open "$tmp/out") ${w:-0} ${r:-0}" >>"$tmp/$name"
  cp "$tmp/out" "$tmp/$name.last"
}
run_open() { run open --until open; }
run_qnr() { run qnr --only open,qnr_write,qnr_read; }

echo "pairs: $pairs after one warm-up pair; ratios are round trip / open only, medians of the pairs"
for model in "${models[@]}"; do
  rm -f "$tmp/open" "$tmp/qnr"
  alternate run_open run_qnr
  pair_medians "$tmp/qnr" "$tmp/open"
  echo "model $model"
  printf '  %-24s open %8.3f   round trip %8.3f   ratio %.2f\n' "wall s" "$bw" "$aw" "$rw"
  printf '  %-24s open %8.0f   round trip %8.0f   ratio %.2f\n' "peak MB" "$(kb_to_mb "$bm")" \
    "$(kb_to_mb "$am")" "$rm"
  added=$(paste -d' ' "$tmp/AA" "$tmp/BB" | awk '{print ($8 > 0 ? ($1 - $6) / $8 : 0)}' | median)
  staged=$(awk '$3 > 0 {print ($4 + $5) / $3}' "$tmp/AA" | median)
  printf '  %-24s %.2f\n' "added wall / open stage" "$added"
  printf '  %-24s %.2f\n' "(write + read) / open" "$staged"
  printf '  %-24s %s\n' "round-trip stages" "$(awk '$1=="stage"{printf "%s %.3f  ", $2, $3}' "$tmp/qnr.last")"
  grep -q '^count qnr_triangles' "$tmp/qnr.last" && \
    printf '  %-24s %s\n' "counts" "$(awk '$1=="count"{printf "%s %s  ", $2, $3}' "$tmp/qnr.last")"
done
