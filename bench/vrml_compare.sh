#!/usr/bin/env bash
# vrml_compare.sh [--pairs N] [--open 1] MODEL.stl|MODEL.wrl...
#
# Whole-process comparison of the VRML parse with Coin3D's reader, in paired
# runs that alternate which program goes first (one warm-up pair, then N
# pairs, default 5):
#   meshbench --until vrml_parse MODEL.wrl   (the file into its scene graph)
#   coin_readall MODEL.wrl                   (SoDB::readAll, bench/peers)
# With --open 1 the whole import instead, File > Open against a reader that
# converts the file and writes it back:
#   meshbench --until open MODEL.wrl         (the dispatcher, the VRML import
#                                             into triangle models, the merge)
#   tovrmlx3d MODEL.wrl                      (view3dscene's converter: reads
#                                             the file, writes it to stdout)
# A binary STL model is first written as one VRML 2.0 IndexedFaceSet
# (bench/stl_to_wrl.py); the usual model is the 1M sphere of
# ../shared/data/make-big.sh. Prints both medians of wall seconds and peak
# memory and the medians of the pair-by-pair ratios (meshbench / Coin3D).
# Coin3D (libcoin-dev) is a peer only: installed here when missing and run as
# root, never by scripts/deps.sh. Environment: MESHBENCH (default
# build/bench/meshbench, built in Release when missing), PEER_DIR.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
open=0
option() { [[ $1 == --open ]] && open=$2; }
pairs_args "[--pairs N] [--open 1] MODEL.stl|MODEL.wrl..." "$@"
if ((open)); then
  need_peers tovrmlx3d:view3dscene
elif [[ ! -e /usr/include/Inventor/SoDB.h ]]; then
  if [[ $(id -u) == 0 ]]; then apt-get install -y libcoin-dev >/dev/null
  else echo "install: sudo apt-get install libcoin-dev" >&2; exit 1; fi
fi

meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$meshbench" meshbench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
coin=$peer_dir/coin_readall
if ((!open)) && [[ ! -x $coin || $root/bench/peers/coin_readall.cpp -nt $coin ]]; then
  mkdir -p "$peer_dir"
  g++ -O2 -DNDEBUG -std=c++17 -o "$coin" "$root/bench/peers/coin_readall.cpp" -lCoin
fi
count_of() { awk -v n="$2" '$1=="count" && $2==n {print $3}' "$1"; }

peer=Coin3D
((open)) && peer=tovrmlx3d
echo "pairs: $pairs after one warm-up pair; ratios are meshbench / $peer, medians of the pairs"
for model in "${models[@]}"; do
  wrl=$model
  if [[ ${model,,} == *.stl ]]; then
    wrl=$tmp/$(basename "${model%.*}").wrl
    python3 "$root/bench/stl_to_wrl.py" "$model" "$wrl"
  fi
  : >"$tmp/A"; : >"$tmp/B"
  stage=vrml_parse
  ((open)) && stage=open
  run_mb() { timed "$tmp/A" "$tmp/a" "$meshbench" --until $stage "$wrl"; }
  if ((open)); then
    run_peer() { timed "$tmp/B" "$tmp/b" tovrmlx3d "$wrl"; }
  else
    run_peer() { timed "$tmp/B" "$tmp/b" "$coin" "$wrl"; }
  fi
  alternate run_mb run_peer
  pair_medians "$tmp/A" "$tmp/B"
  echo "model $model ($(du -h "$wrl" | cut -f1) of VRML)"
  print_pair_medians meshbench $peer
  if ((open)); then
    printf '  %-10s triangles %s, mesh groups %s\n' "counts" \
      "$(count_of "$tmp/a" model_triangles)" "$(count_of "$tmp/a" mesh_groups)"
    continue
  fi
  printf '  %-10s points %s, coordIndex %s, read errors %s\n' "counts" \
    "$(count_of "$tmp/a" vrml_points)" "$(count_of "$tmp/a" vrml_coord_index)" \
    "$(count_of "$tmp/a" vrml_read_errors)"
done
