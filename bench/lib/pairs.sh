# Shared by the bench/*_compare.sh scripts: argument reading, peers and
# Release builds on demand, timed whole-process runs in alternating pairs and
# the medians. Sourced after `set -euo pipefail`; sets `root` (the checkout),
# `script` (the caller's name) and `tmp` (removed on exit).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
script=$(basename "$0")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# pairs_args USAGE ARG...: reads `--pairs N` (default 5) and the caller's own
# options, given to its function `option NAME VALUE` when it has one (status
# 1 for an option it does not know); the models are left in the array `models`.
pairs_args() {
  local usage=$1; shift
  pairs=5
  while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
      --pairs) pairs=$2 ;;
      *)
        if ! declare -F option >/dev/null || ! option "$1" "${2-}"; then
          echo "$script: unknown option $1" >&2; exit 2
        fi ;;
    esac
    shift 2
  done
  [[ $# -gt 0 ]] || { echo "usage: bench/$script $usage" >&2; exit 2; }
  models=("$@")
}

# pairs_args_one USAGE ARG...: pairs_args for exactly one model, left in
# `model`.
pairs_args_one() {
  pairs_args "$@"
  [[ ${#models[@]} -eq 1 ]] || { echo "usage: bench/$script $1" >&2; exit 2; }
  model=${models[0]}
}

# identity_args USAGE ARG...: for the identity scripts, reads `--cores LIST`
# (a taskset list, default 2: one core, one thread) and the reference program;
# sets `cores`, `reference` and the array `models`.
identity_args() {
  local usage=$1; shift
  need_peers taskset:util-linux
  cores=2
  if [[ ${1-} == --cores ]]; then
    cores=$2
    shift 2
  fi
  [[ $# -ge 2 ]] || { echo "usage: bench/$script $usage" >&2; exit 2; }
  reference=$1
  shift
  models=("$@")
}

# identity_verdict NAME [NOTE]: "same  NAME (exit RC[, NOTE])" when the
# folders $tmp/reference and $tmp/this hold the same files, else "DIFF  NAME:"
# and the files that differ, with status=1.
identity_verdict() {
  if diff -r "$tmp/reference" "$tmp/this" >/dev/null; then
    echo "same  $1 (exit $(cat "$tmp/this/rc")${2:+, $2})"
  else
    echo "DIFF  $1:" $(diff -rq "$tmp/reference" "$tmp/this" | awk '{print $2}' | xargs -n1 basename)
    status=1
  fi
}

# own_xvfb WIDTH HEIGHT: an Xvfb of the script's own (display XVFB_DISPLAY,
# else the first free from 90) with a screen 200 pixels larger each way,
# killed on exit, as DISPLAY with the software GL and the toolkit's X11 set.
own_xvfb() {
  local n=${XVFB_DISPLAY:-}
  if [[ -z $n ]]; then
    for n in $(seq 90 140); do [[ -e /tmp/.X$n-lock ]] || break; done
  fi
  Xvfb ":$n" -screen 0 "$(($1 + 200))x$(($2 + 200))x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
  export DISPLAY=":$n" LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11 NO_AT_BRIDGE=1
  sleep 1
}

# need_peers COMMAND:PACKAGE...: installs through scripts/deps.sh the packages
# whose command is missing (/usr/bin/time always among them).
need_peers() {
  local missing=() pair
  for pair in "$@" /usr/bin/time:time; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
  done
  [[ ${#missing[@]} -eq 0 ]] || "$root/scripts/deps.sh" "${missing[@]}"
}

# python_peer MODULE PACKAGE: sets `python` (PYTHON, default /usr/bin/python3,
# the one Debian's packages are installed for) and installs PACKAGE through
# scripts/deps.sh when MODULE does not import.
python_peer() {
  python=${PYTHON:-/usr/bin/python3}
  need_peers "$python:python3"
  "$python" -c "import $1" 2>/dev/null || "$root/scripts/deps.sh" "$2"
}

# release_build PATH TARGET [PATH TARGET...]: builds the targets in Release
# in build/ when any of the programs is missing.
release_build() {
  local targets=() build=0
  while [[ $# -gt 0 ]]; do
    [[ -x $1 ]] || build=1
    targets+=("$2"); shift 2
  done
  if ((build)); then
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRV_TESTS=OFF >/dev/null
    ninja -C "$root/build" "${targets[@]}" >/dev/null
  fi
}

# occt_peer DIR NAME LIB...: DIR/NAME built from bench/peers/NAME.cpp against
# the OCCT libraries when missing or older than its source; prints its path.
occt_peer() {
  local dir=$1 name=$2; shift 2
  local src=$root/bench/peers/$name.cpp out=$dir/$name
  local stale=0 header
  for header in "$root"/bench/curve_nets.h "$root"/bench/peers/*.h \
                "$root"/surfaces/kernel/tests/occt_bspline.h; do
    if [[ $header -nt $out ]]; then stale=1; fi
  done
  if [[ ! -x $out || $src -nt $out || $stale == 1 ]]; then
    [[ -f /usr/include/opencascade/Standard.hxx ]] || {
      echo "$script: the OCCT headers are missing (libocct-modeling-data-dev)" >&2; exit 1; }
    mkdir -p "$dir"
    # Tests running at once may want the same peer: one builds it under the
    # lock, into a temporary file renamed into place, and the rest wait.
    (
      flock 9
      stale=0
      for header in "$root"/bench/curve_nets.h "$root"/bench/peers/*.h \
                    "$root"/surfaces/kernel/tests/occt_bspline.h; do
        if [[ $header -nt $out ]]; then stale=1; fi
      done
      if [[ ! -x $out || $src -nt $out || $stale == 1 ]]; then
        g++ -O2 -DNDEBUG -std=c++17 -w -I/usr/include/opencascade -o "$out.$$" "$src" "${@/#/-l}" >&2 &&
          mv -f "$out.$$" "$out" || { rm -f "$out.$$"; exit 1; }
      fi
    ) 9>"$out.lock" || exit 1
  fi
  echo "$out"
}

# is_binary_stl FILE: status 0 when FILE's size is that of a binary STL of
# the facet count in its header (84 + 50 n bytes).
is_binary_stl() {
  local size n
  size=$(stat -c %s "$1")
  ((size >= 84)) || return 1
  n=$(od -An -tu4 -j80 -N4 --endian=little "$1" | tr -d ' ')
  ((size == 84 + 50 * n))
}

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
kb_to_mb() { awk -v k="$1" 'BEGIN{print k/1024}'; }

# The system's transparent huge pages setting (the bracketed word), or
# "unknown".
thp_setting() {
  local f=/sys/kernel/mm/transparent_hugepage/enabled
  [[ -r $f ]] && sed -n 's/.*\[\(.*\)\].*/\1/p' "$f" || echo unknown
}

# timed TIMES OUT CMD...: runs CMD with its stdout to OUT and appends
# "wall peak_kb" to TIMES
timed() {
  local times=$1 out=$2; shift 2
  /usr/bin/time -f '%e %M' -o "$tmp/t" "$@" >"$out" 2>"$tmp/err" || {
    echo "$script: failed: $*" >&2; tail -3 "$tmp/err" >&2; exit 1; }
  cat "$tmp/t" >>"$times"
}

# alternate FIRST SECOND: one warm-up pair and `pairs` pairs of the two
# commands, which one goes first alternating.
alternate() {
  local i
  for ((i = 0; i <= pairs; ++i)); do
    if ((i % 2)); then "$2"; "$1"; else "$1"; "$2"; fi
  done
}

# without_warmup FILE: FILE's lines after the warm-up pair's.
without_warmup() { tail -n +2 "$1"; }

# col_median FILE COL: median of column COL.
col_median() { cut -d' ' -f"$2" "$1" | median; }

# ratio_median A B COL: median of the line-by-line ratios A/B of column COL,
# A and B holding the same columns (0 where B's is 0).
ratio_median() {
  paste -d' ' "$1" "$2" | awk -v c="$3" '{n = NF / 2; print ($(c+n) > 0 ? $c/$(c+n) : 0)}' | median
}

# pair_medians A B: from two "wall peak_kb" files (warm-up pair first) sets
# aw/bw and am/bm, the medians of wall seconds and peak KB, and rw/rm, the
# medians of the pair-by-pair ratios A/B.
pair_medians() {
  without_warmup "$1" >"$tmp/AA"; without_warmup "$2" >"$tmp/BB"
  aw=$(col_median "$tmp/AA" 1); bw=$(col_median "$tmp/BB" 1)
  am=$(col_median "$tmp/AA" 2); bm=$(col_median "$tmp/BB" 2)
  rw=$(ratio_median "$tmp/AA" "$tmp/BB" 1)
  rm=$(ratio_median "$tmp/AA" "$tmp/BB" 2)
}

# print_stage_medians FILE WIDTH: the median of each stage of FILE (lines
# "STAGE SECONDS"), stages in their first order, names padded to WIDTH.
print_stage_medians() {
  local stage
  for stage in $(awk '{print $1}' "$1" | awk '!seen[$0]++'); do
    printf "  stage %-${2}s %9.3f s\n" "$stage" "$(awk -v s="$stage" '$1 == s {print $2}' "$1" | median)"
  done
}

# print_pair_medians A_NAME B_NAME: after pair_medians, the wall seconds and
# peak MB of both and their ratios, one line each.
print_pair_medians() {
  printf '  %-10s %s %9.3f   %s %9.3f   ratio %.2f\n' "wall s" "$1" "$aw" "$2" "$bw" "$rw"
  printf '  %-10s %s %9.1f   %s %9.1f   ratio %.2f\n' "peak MB" "$1" "$(kb_to_mb "$am")" \
    "$2" "$(kb_to_mb "$bm")" "$rm"
}

# f3d_moves FILE WIDTH HEIGHT FRAMES: f3d's interaction log of the orbit
# benches' drag: press at the view's centre, FRAMES moves of 10 pixels.
f3d_moves() {
  local cx=$(($2 / 2)) cy=$(($3 / 2)) i
  {
    echo "# StreamVersion 1.1"
    echo "EnterEvent $cx $cy 0 0 0 0 0"
    echo "MouseMoveEvent $cx $cy 0 0 0 0 0"
    echo "LeftButtonPressEvent $cx $cy 0 0 0 0 0"
    for ((i = 1; i <= $4; ++i)); do
      echo "MouseMoveEvent $((cx + (i * 10) % ($2 / 2))) $cy 0 0 0 0 0"
    done
    echo "LeftButtonReleaseEvent $cx $cy 0 0 0 0 0"
  } >"$1"
}

# orbit_peers: for the orbit benches against f3d: `size` read into `width`
# and `height`, Xvfb there, f3d (installed from Debian when missing) in
# `f3d`, orbitbench (built in Release when missing) in `orbitbench`.
orbit_peers() {
  [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "$script: bad size $size" >&2; exit 2; }
  width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
  need_peers Xvfb:xvfb
  f3d=${F3D:-f3d}
  command -v "$f3d" >/dev/null || { "$root/scripts/deps.sh" f3d; f3d=f3d; }
  orbitbench=${ORBITBENCH:-$root/build/bench/orbitbench}
  release_build "$orbitbench" orbitbench
}

# f3d_play: f3d on `model` at `width` x `height` playing the interaction log
# $tmp/moves.log, timed into $tmp/f3d, with a fresh home of its own.
f3d_play() {
  local home="$tmp/home"
  rm -rf "$home"; mkdir -p "$home"
  HOME="$home" timed "$tmp/f3d" "$tmp/f3d_out" "$f3d" --resolution "$width,$height" \
    --interaction-test-play="$tmp/moves.log" --output="$tmp/f3d.png" "$model"
}
