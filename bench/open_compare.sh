#!/usr/bin/env bash
# open_compare.sh [--pairs N] [--frame 1] MODEL...
#
# The document's open of a model (openbench: file input, merge, model list
# and tree items) against meshbench's read + tree of the same file, each as
# a whole process, in pairs that alternate which goes first (one warm-up
# pair, then N pairs, default 5). Prints the medians of wall time and peak
# memory and the medians of the pair-by-pair ratios (open / read+tree), and
# the medians of openbench's own stages.
#
# With --frame 1 the open is the program's: MorvelPro MODEL on an Xvfb of
# the script's own (1280 x 1024, a fresh home for every run), from its start
# to the first frame that shows the model (bench/firstframe); the ratio is
# first frame / read+tree, and the peak memory the program's up to then.
# Environment: OPENBENCH, MESHBENCH, FIRSTFRAME, PROGRAM (default
# build/..., built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
frame=0
option() { [[ $1 == --frame ]] && frame=$2; }
pairs_args "[--pairs N] [--frame 1] MODEL..." "$@"
need_peers

openbench=${OPENBENCH:-$root/build/bench/openbench}
meshbench=${MESHBENCH:-$root/build/bench/meshbench}
firstframe=${FIRSTFRAME:-$root/build/bench/firstframe}
program=${PROGRAM:-$root/build/program/MorvelPro}
release_build "$openbench" openbench "$meshbench" meshbench
if ((frame)); then
  release_build "$firstframe" firstframe "$program" MorvelPro
  need_peers Xvfb:xvfb
  for n in $(seq 90 140); do [[ -e /tmp/.X$n-lock ]] || break; done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
  export DISPLAY=":$n"
  sleep 1
fi

# One program run to its first frame: the wall time and peak memory are the
# first frame's (firstframe ends the program then).
run_frame() {
  local home="$tmp/home"
  rm -rf "$home"; mkdir -p "$home/run"; chmod 700 "$home/run"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
    /usr/bin/time -f '%e %M' -o "$tmp/t" "$firstframe" "$program" "$model" >"$tmp/out" 2>"$tmp/err" || {
      echo "$script: no first frame: $model" >&2; tail -3 "$tmp/err" >&2; exit 1; }
  echo "$(awk '$2 == "first_frame" {print $3}' "$tmp/out") $(cut -d' ' -f2 "$tmp/t")" >>"$tmp/open"
  awk '$1 == "stage" {print $2, $3}' "$tmp/out" >>"$tmp/stages"
}

run_open() {
  timed "$tmp/open" "$tmp/out" "$openbench" "$model"
  awk '$1 == "stage" {print $2, $3}' "$tmp/out" >>"$tmp/stages"
}
run_tree() { timed "$tmp/tree" "$tmp/out" "$meshbench" --until tree "$model"; }
first=run_open
((frame)) && first=run_frame

what="open"; ((frame)) && what="first frame"
echo "pairs: $pairs after one warm-up pair; ratios are $what / read+tree, medians of the pairs"
for model in "${models[@]}"; do
  rm -f "$tmp/open" "$tmp/tree" "$tmp/stages"
  alternate "$first" run_tree
  without_warmup "$tmp/open" >"$tmp/O"; without_warmup "$tmp/tree" >"$tmp/T"
  echo "model $model"
  for col in 1 2; do
    name=$(case $col in 1) echo "wall s" ;; 2) echo "peak MB" ;; esac)
    o=$(col_median "$tmp/O" $col); t=$(col_median "$tmp/T" $col)
    r=$(ratio_median "$tmp/O" "$tmp/T" $col)
    if [[ $col -eq 2 ]]; then o=$(kb_to_mb "$o"); t=$(kb_to_mb "$t"); fi
    printf '  %-10s open %9.3f   read+tree %9.3f   ratio %.2f\n' "$name" "$o" "$t" "$r"
  done
  for stage in $(awk '{print $1}' "$tmp/stages" | awk '!seen[$0]++'); do
    printf '  stage %-12s %9.3f s\n' "$stage" "$(awk -v s="$stage" '$1 == s {print $2}' "$tmp/stages" | median)"
  done
done
