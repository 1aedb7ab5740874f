#!/usr/bin/env bash
# compare.sh [--pairs N] [--text] [--no-check] [--no-thp] MODEL.stl...
#
# Whole-process comparison of meshbench with its peers, in paired runs that
# alternate which program goes first (one warm-up pair, then N pairs, default 5):
#   read+match  `meshbench --until match FILE` against `admesh -e FILE`
#               (wall seconds and peak resident memory, from /usr/bin/time)
#   check       meshbench's `check` stage time (from `meshbench --until check`)
#               against CGAL's sequential self_intersections, in-process times,
#               reading excluded on both sides
# For each it prints both medians and the median of the pair-by-pair ratios
# (meshbench / peer). --text also runs read+match on a text STL copy of each
# model (written once by admesh next to the build). --no-thp runs every program
# with transparent huge pages switched off for its process (prctl, from a
# small exec wrapper in bench/peers/ compiled with cc the first time), as on
# machines that have none. Environment: MESHBENCH
# (default build/bench/meshbench, built in Release when missing), PEER_DIR
# (where the CGAL peer is compiled, default build/bench-peers).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
pairs=5 text=0 check=1 nothp=0 wrap=()
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --text) text=1; shift ;;
    --no-check) check=0; shift ;;
    --no-thp) nothp=1; shift ;;
    *) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: bench/compare.sh [--pairs N] [--text] [--no-check] MODEL.stl..." >&2; exit 2; }

# Peers' packages, installed by scripts/deps.sh.
missing=()
command -v admesh >/dev/null || missing+=(admesh)
dpkg-query -W -f='${Status}' libcgal-dev 2>/dev/null | grep -q "install ok installed" || missing+=(libcgal-dev)
command -v /usr/bin/time >/dev/null || missing+=(time)
[[ ${#missing[@]} -eq 0 ]] || "$root/scripts/deps.sh" "${missing[@]}"

meshbench=${MESHBENCH:-$root/build/bench/meshbench}
if [[ ! -x $meshbench ]]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRV_TESTS=OFF >/dev/null
  ninja -C "$root/build" meshbench >/dev/null
fi
peer_dir=${PEER_DIR:-$root/build/bench-peers}
cgal=$peer_dir/cgal_selfint
if [[ $check -eq 1 && ( ! -x $cgal || $here/peers/cgal_selfint.cpp -nt $cgal ) ]]; then
  mkdir -p "$peer_dir"
  echo "compiling $cgal"
  g++ -O2 -DNDEBUG -std=c++17 -o "$cgal" "$here/peers/cgal_selfint.cpp" -lgmp -lmpfr
fi

if [[ $nothp -eq 1 ]]; then
  if [[ ! -x $peer_dir/nothp || $here/peers/nothp.c -nt $peer_dir/nothp ]]; then
    mkdir -p "$peer_dir"
    cc -O2 -o "$peer_dir/nothp" "$here/peers/nothp.c"
  fi
  wrap=("$peer_dir/nothp")
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# timed OUT CMD...: runs CMD, its stdout to OUT, appends "wall peak_kb" to OUT.time
timed() {
  local out=$1; shift
  /usr/bin/time -f '%e %M' -o "$out.t" "${wrap[@]}" "$@" >"$out" 2>/dev/null || { echo "compare.sh: failed: $*" >&2; exit 1; }
  cat "$out.t" >>"$out.time"
}
median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
# stage_of FILE NAME: seconds of a `stage NAME` line
stage_of() { awk -v n="$2" '$1=="stage" && $2==n {print $3}' "$1"; }

# paired NAME A_CMD... -- B_CMD...: whole-process pairs; A is meshbench
read_match() {
  local file=$1 label=$2
  rm -f "$tmp"/a* "$tmp"/b*
  for ((i = 0; i <= pairs; ++i)); do
    if ((i % 2)); then
      timed "$tmp/b" admesh -e "$file"; timed "$tmp/a" "$meshbench" --until match "$file"
    else
      timed "$tmp/a" "$meshbench" --until match "$file"; timed "$tmp/b" admesh -e "$file"
    fi
  done
  # drop the warm-up pair
  tail -n +2 "$tmp/a.time" >"$tmp/A"; tail -n +2 "$tmp/b.time" >"$tmp/B"
  local aw bw am bm rw rm
  aw=$(cut -d' ' -f1 "$tmp/A" | median); bw=$(cut -d' ' -f1 "$tmp/B" | median)
  am=$(cut -d' ' -f2 "$tmp/A" | median); bm=$(cut -d' ' -f2 "$tmp/B" | median)
  rw=$(paste -d' ' "$tmp/A" "$tmp/B" | awk '{print ($3 > 0 ? $1/$3 : 0)}' | median)
  rm=$(paste -d' ' "$tmp/A" "$tmp/B" | awk '{print ($4 > 0 ? $2/$4 : 0)}' | median)
  printf '  %-26s meshbench %8.3f s   admesh -e %8.3f s   ratio %.2f\n' "read+match wall$label" "$aw" "$bw" "$rw"
  printf '  %-26s meshbench %8.1f MB  admesh -e %8.1f MB  ratio %.2f\n' "read+match peak$label" \
    "$(awk -v k="$am" 'BEGIN{print k/1024}')" "$(awk -v k="$bm" 'BEGIN{print k/1024}')" "$rm"
  local total; total=$(stage_of "$tmp/a" total)
  [[ -n $total ]] && printf '  %-26s %s\n' "meshbench stages$label" "$(awk '$1=="stage"{printf "%s %.3f  ", $2, $3}' "$tmp/a")"
  return 0
}

error_check() {
  local file=$1
  : >"$tmp/CA"; : >"$tmp/CB"
  for ((i = 0; i <= pairs; ++i)); do
    if ((i % 2)); then
      "${wrap[@]}" "$cgal" "$file" >"$tmp/cb" 2>/dev/null; "${wrap[@]}" "$meshbench" --until check "$file" >"$tmp/ca" 2>/dev/null
    else
      "${wrap[@]}" "$meshbench" --until check "$file" >"$tmp/ca" 2>/dev/null; "${wrap[@]}" "$cgal" "$file" >"$tmp/cb" 2>/dev/null
    fi
    if ((i > 0)); then
      stage_of "$tmp/ca" check >>"$tmp/CA"
      stage_of "$tmp/cb" self_intersections >>"$tmp/CB"
    fi
  done
  local a b r
  a=$(median <"$tmp/CA"); b=$(median <"$tmp/CB")
  r=$(paste -d' ' "$tmp/CA" "$tmp/CB" | awk '{print ($2 > 0 ? $1/$2 : 0)}' | median)
  printf '  %-26s meshbench %8.3f s   CGAL      %8.3f s   ratio %.2f\n' "check (in-process)" "$a" "$b" "$r"
  printf '  %-26s meshbench %s   CGAL pairs %s\n' "check counts" \
    "$(awk '$1=="count" && $2 ~ /^(duplicate|overlapping|intersecting)_triangles$/ {printf "%s=%s ", $2, $3}' "$tmp/ca")" \
    "$(awk '$1=="count" && $2=="intersecting_pairs" {print $3}' "$tmp/cb")"
}

echo "pairs: $pairs after one warm-up pair; ratios are meshbench / peer, medians of the pairs${wrap:+; huge pages off}"
for model in "$@"; do
  echo "model $model"
  read_match "$model" ""
  if [[ $text -eq 1 ]]; then
    txt=$peer_dir/text-$(basename "${model%.*}").stl
    if [[ ! -s $txt || $model -nt $txt ]]; then
      mkdir -p "$peer_dir"
      admesh -a "$txt" "$model" >/dev/null
    fi
    read_match "$txt" " (text)"
  fi
  [[ $check -eq 1 ]] && error_check "$model"
done
