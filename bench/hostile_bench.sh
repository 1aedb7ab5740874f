#!/usr/bin/env bash
# hostile_bench.sh [--sizes "N1 N2 N3"] [--shapes "KIND..."] [--timeout S] [--threads N]
#                  [--dxf 0|1] [--runs "RUN..."] [--probes grouped|one-by-one]
#
# Runs the mesh kernel on the hostile shapes of bench/make_hostile.py, each at
# three sizes (default 10000 30000 100000 facets; the fan-capped cylinder at
# eight times as many), as whole processes of the Release build:
#   meshbench --until fill FILE     (every stage's seconds, the peak)
#   meshmend with Auto Repair's arguments (wall seconds and peak):
#     -h R -o OUT -f FILE -I0 -p E -P1 -g S -G 0.0 -b 0.010000 -u1 -m T
#     (S the model's largest side, T = S / 1e6 and at least 1e-5)
#   meshbench --only open,verify_shells FILE and --only open,repair_shells FILE:
#     the file opened as File > Open does, then Fix Model > Verify Shells and
#     Repair through the model's driver, as the program runs them (runs verify
#     and repair: the stages open, verify_shells or repair_shells and their
#     parts .kernel, .items, .groups and .status)
#   openbench --fill-gaps FILE: the file opened, Verify Shells with gaps,
#     Fill Gap on every gap curve and Verify Shells again, as Fix Model >
#     Fill Gaps runs them (run fillgaps: its stages and the peak)
# --runs picks among fill, meshmend, verify, repair and fillgaps (default the
# first four);
# --probes is meshbench's (the way of the thin-shell probes).
# and the INSERT-bomb DXF files of make_hostile.py (blocks nested 7 deep, ten
# inserts each; one INSERT of 100000 x 100000 copies) and an old native file
# of 500000 empty groups (16 MB, upgraded on opening) opened as the document
# opens them (openbench: its read and open seconds and the peak; --dxf 0 leaves
# them out). A run still going after the timeout (default 180 s) is killed and
# shows as "killed" (and as "killed@N" at the larger sizes, not tried again).
# It prints one line per shape, size, run and stage:
#   SHAPE N RUN STAGE SECONDS PEAK_MB
# then, per shape, run and stage, the growth of the time from the middle size
# to the largest (near-linear stays well under the size ratio).
# Environment: MESHBENCH (default build/bench/meshbench), MESHMEND (default
# build/program/meshmend), OPENBENCH (default build/bench/openbench), built in
# Release when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
need_peers

sizes="10000 30000 100000"
shapes="identical stacked fan spike thinstrip degenerate cylinder strip sliver huge soup"
limit=180
threads=""
dxf=1
runs="fill meshmend verify repair"
probes=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --sizes) sizes=$2 ;;
    --shapes) shapes=$2 ;;
    --timeout) limit=$2 ;;
    --threads) threads=$2 ;;
    --dxf) dxf=$2 ;;
    --runs) runs=$2 ;;
    --probes) probes=$2 ;;
    *) echo "usage: bench/$script [--sizes \"N1 N2 N3\"] [--shapes \"KIND...\"] [--timeout S] [--threads N] [--dxf 0|1] [--runs \"RUN...\"] [--probes grouped|one-by-one]" >&2; exit 2 ;;
  esac
  shift 2
done

meshbench=${MESHBENCH:-$root/build/bench/meshbench}
meshmend=${MESHMEND:-$root/build/program/meshmend}
openbench=${OPENBENCH:-$root/build/bench/openbench}
release_build "$meshbench" meshbench "$meshmend" meshmend "$openbench" openbench

# Largest side of a binary STL model's box.
model_size() {
  python3 - "$1" <<'PY'
import array, sys
d = open(sys.argv[1], "rb").read()
n = int.from_bytes(d[80:84], "little")
lo, hi = [1e38] * 3, [-1e38] * 3
for i in range(n):
    v = array.array("f", d[84 + 50 * i + 12:84 + 50 * i + 48])
    for k in range(9):
        c = v[k]
        if c < lo[k % 3]: lo[k % 3] = c
        if c > hi[k % 3]: hi[k % 3] = c
print("%f" % max(hi[k] - lo[k] for k in range(3)))
PY
}

declare -A killed_at=()
out="$tmp/lines"
: >"$out"
printf '%-11s %8s %-9s %-10s %9s %8s\n' shape N run stage seconds peak_mb
for shape in $shapes; do
  for n in $sizes; do
    [[ $shape == cylinder ]] && n=$((8 * n))
    model="$tmp/$shape-$n.stl"
    python3 "$root/bench/make_hostile.py" "$shape" "$n" "$model"
    # meshbench: its own stage lines and peak, for the kernel's stages up to
    # the fill, and for the program's Verify Shells and Repair.
    for run in fill verify repair; do
      [[ " $runs " == *" $run "* ]] || continue
      case $run in
        fill) args=(--until fill) ;;
        verify) args=(--only open,verify_shells) ;;
        repair) args=(--only open,repair_shells) ;;
      esac
      [[ -n $threads ]] && args+=(--threads "$threads")
      [[ -n $probes ]] && args+=(--probes "$probes")
      label=meshbench
      [[ $run != fill ]] && label=$run
      # A run killed at a smaller size is not tried at the larger ones.
      if [[ -n ${killed_at[$shape $run]-} ]]; then
        printf '%-11s %8s %-9s %-10s %9s %8s\n' "$shape" "$n" "$label" "killed@${killed_at[$shape $run]}" "-" "-" | tee -a "$out"
        continue
      fi
      status=0
      # Line-buffered, so that the stages before a kill are kept.
      (timeout -s KILL "$limit" stdbuf -oL "$meshbench" "${args[@]}" "$model" >"$tmp/mb" 2>"$tmp/mberr") \
        2>/dev/null || status=$?
      peak=$(awk '$1=="peak_mb" {print $2}' "$tmp/mb")
      awk -v s="$shape" -v n="$n" -v p="${peak:--}" -v l="$label" '$1=="stage" {printf "%-11s %8s %-9s %-10s %9.3f %8s\n", s, n, l, $2, $3, p}' "$tmp/mb" | tee -a "$out"
      if ((status != 0)); then
        printf '%-11s %8s %-9s %-10s %9s %8s\n' "$shape" "$n" "$label" "$( ((status == 137)) && echo killed || echo "failed:$status")" "-" "-" | tee -a "$out"
        ((status == 137)) && killed_at[$shape $run]=$n
      fi
    done
    # openbench --fill-gaps: File > Open, Verify Shells with gaps, Fill Gap on
    # every gap curve, Verify Shells again (its stages and peak).
    if [[ " $runs " == *" fillgaps "* ]]; then
      if [[ -n ${killed_at[$shape fillgaps]-} ]]; then
        printf '%-11s %8s %-9s %-10s %9s %8s\n' "$shape" "$n" fillgaps "killed@${killed_at[$shape fillgaps]}" "-" "-" | tee -a "$out"
      else
        status=0
        (timeout -s KILL "$limit" stdbuf -oL "$openbench" --fill-gaps "$model" >"$tmp/fg" 2>/dev/null) \
          2>/dev/null || status=$?
        peak=$(awk '$1=="peak_mb" {print $2}' "$tmp/fg")
        awk -v s="$shape" -v n="$n" -v p="${peak:--}" '$1=="stage" {printf "%-11s %8s %-9s %-10s %9.3f %8s\n", s, n, "fillgaps", $2, $3, p}' "$tmp/fg" | tee -a "$out"
        if ((status != 0)); then
          printf '%-11s %8s %-9s %-10s %9s %8s\n' "$shape" "$n" fillgaps "$( ((status == 137)) && echo killed || echo "failed:$status")" "-" "-" | tee -a "$out"
          ((status == 137)) && killed_at[$shape fillgaps]=$n
        fi
      fi
    fi
    [[ " $runs " == *" meshmend "* ]] || { rm -f "$model"; continue; }
    # meshmend as Auto Repair starts it.
    size=$(model_size "$model")
    tol=$(awk -v s="$size" 'BEGIN { t = s / 1e6; if (!(t > 1e-5)) t = 1e-5; printf "%f", t }')
    status=0
    (timeout -s KILL "$limit" /usr/bin/time -f '%e %M' -o "$tmp/t" "$meshmend" -h "$tmp/r.vda" \
      -o "$tmp/o.stl" -f "$model" -I0 -p "$tmp/e.stl" -P1 -g "$size" -G 0.0 -b 0.010000 -u1 \
      -m "$tol" >/dev/null 2>"$tmp/mmerr") 2>/dev/null || status=$?
    if ((status == 0)); then
      read -r wall kb <"$tmp/t"
      printf '%-11s %8s %-9s %-10s %9.3f %8.0f\n' "$shape" "$n" meshmend total "$wall" "$(kb_to_mb "$kb")" | tee -a "$out"
    else
      printf '%-11s %8s %-9s %-10s %9s %8s\n' "$shape" "$n" meshmend "$( ((status == 137)) && echo killed || echo "failed:$status")" "-" "-" | tee -a "$out"
    fi
    rm -f "$model" "$tmp/o.stl" "$tmp/e.stl"* "$tmp/r.vda"
  done
done

# The INSERT bombs (the reader's record budget bounds their time and memory)
# and the old native file (its upgrade costs about its records).
if ((dxf)); then
  for bomb in "insertbomb 7 dxf" "insertarray 100000 dxf" "oldgroups 500000 rv"; do
    read -r kind n ext <<<"$bomb"
    model="$tmp/$kind.$ext"
    python3 "$root/bench/make_hostile.py" "$kind" "$n" "$model"
    status=0
    (timeout -s KILL "$limit" stdbuf -oL "$openbench" "$model" >"$tmp/ob" 2>"$tmp/oberr") \
      2>/dev/null || status=$?
    peak=$(awk '$1=="peak_mb" {print $2}' "$tmp/ob")
    awk -v s="$kind" -v n="$n" -v p="${peak:--}" '$1=="stage" && ($2=="read" || $2=="open") {
      printf "%-11s %8s %-9s %-10s %9.3f %8s\n", s, n, "openbench", $2, $3, p}' "$tmp/ob"
    if ((status != 0)); then
      printf '%-11s %8s %-9s %-10s %9s %8s\n' "$kind" "$n" openbench "$( ((status == 137)) && echo killed || echo "failed:$status")" "-" "-"
    fi
    rm -f "$model"
  done
fi

# Growth from the middle size to the largest, per shape, run and stage.
read -r -a ns <<<"$sizes"
if ((${#ns[@]} >= 2)); then
  echo
  echo "growth from ${ns[-2]} to ${ns[-1]} facets (size ratio $(awk -v a="${ns[-2]}" -v b="${ns[-1]}" 'BEGIN{printf "%.1f", b/a}')):"
  awk -v a="${ns[-2]}" -v b="${ns[-1]}" '
    { n = ($1 == "cylinder") ? $2 / 8 : $2; key = $1 " " $3 " " $4
      if (!(key in seen)) { seen[key] = 1; order[++k] = key }
      if (n == a) t1[key] = $5; if (n == b) t2[key] = $5 }
    END { for (i = 1; i <= k; ++i) { key = order[i]
            if (!(key in t1) || !(key in t2)) continue
            split(key, f, " ")
            if (t2[key] == "-") r = "killed"
            else if (t1[key] + 0 < 0.05) r = "(small)"
            else r = sprintf("%.1fx", t2[key] / t1[key])
            printf "  %-11s %-9s %-10s %s\n", f[1], f[2], f[3], r } }' "$out"
fi
