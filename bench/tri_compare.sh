#!/usr/bin/env bash
# tri_compare.sh [--pairs N] [--tol T] [--mesh DEFL | --cells DEFL | --create DEFL | --patches DEFL] MODEL
#
# `tribench --until gaps MODEL` (loading, verification, boundary matching and
# gap runs of its trimmed surfaces, default plate:50:16) against
# `occt_mesh --sew T` (default 0.01) on tribench's dump of the same model:
# OCCT faces from the same surfaces and (u, v) loops, sewn with
# BRepBuilderAPI_Sewing. With --mesh DEFL instead `tribench --until grid
# --chord DEFL MODEL` (the stages up to the patch subdivision into grid cells
# at the chord tolerance DEFL) against `occt_mesh --mesh DEFL` (the same
# faces meshed with BRepMesh_IncrementalMesh at the linear deflection DEFL).
# With --cells DEFL `tribench --until cells --chord DEFL MODEL` (the whole
# triangulation: matching, subdivision, trim insertion, cell walk and the
# loops' boundary triangles) against `occt_mesh --mesh DEFL`; both areas are
# printed and must agree within 1e-9 relative. With --create DEFL
# `tribench --until create --chord DEFL MODEL` (the driver's stages on the
# model as SURFACE records: loading, verification, matching, gap polylines,
# triangulation into FACE records, the buffers merged) against the same
# `occt_mesh --mesh DEFL`; both areas are printed (FACE records hold floats).
# With --patches DEFL `tribench --until patches --chord DEFL MODEL` (the
# trimmed-patch engine on the model's patches as one grid and one region)
# against the same `occt_mesh --mesh DEFL`; both areas are printed and must
# agree within 0.1 %.
# Whole processes in pairs that alternate which goes first (one warm-up
# pair, then N pairs, default 5): the medians of wall time and peak memory
# and of the pair-by-pair ratios (tribench / OCCT); the sewing comparison
# also prints both free-segment counts, which must agree, the mesh
# comparison tribench's cells and largest cell deviation and OCCT's area.
# Needs the OCCT headers (libocct-modeling-algorithms-dev).
# Environment: TRIBENCH (default build/bench/tribench, built in Release when
# missing), PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
tol=0.01
mesh=
cells=
create=
patches=
option() {
  case $1 in
    --tol) tol=$2 ;; --mesh) mesh=$2; cells=; create=; patches= ;; --cells) mesh=$2; cells=1; create=; patches= ;;
    --create) mesh=$2; create=1; cells=; patches= ;; --patches) mesh=$2; patches=1; cells=; create= ;;
    *) return 1 ;;
  esac
}
if [[ $# -eq 0 ]]; then set -- plate:50:16; fi
pairs_args_one "[--pairs N] [--tol T] [--mesh DEFL | --cells DEFL | --create DEFL | --patches DEFL] MODEL" "$@"
need_peers g++:g++

tribench=${TRIBENCH:-$root/build/bench/tribench}
release_build "$tribench" tribench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_mesh TKMesh TKTopAlgo TKBRep TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)

if [[ -n $mesh ]]; then
  stage=${cells:+cells}${create:+create}${patches:+patches}
  stage=${stage:-grid}
  "$tribench" --point-tol "$tol" --chord "$mesh" --dump "$tmp/model.txt" "$model" >/dev/null
  if [[ -n $patches ]]; then
    ours() { timed "$tmp/A" "$tmp/a_out" "$tribench" --until patches --chord "$mesh" "$model"; }
  else
    ours() { timed "$tmp/A" "$tmp/a_out" "$tribench" --until "$stage" --point-tol "$tol" --chord "$mesh" "$model"; }
  fi
  theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" --mesh "$mesh" "$tmp/model.txt"; }
  alternate ours theirs
  echo "$model at chord $mesh (tribench $stage / OCCT meshing):"
  pair_medians "$tmp/A" "$tmp/B"
  print_pair_medians tribench occt
  b=$(sed -n 's/^value area //p' "$tmp/b_out")
  if [[ -z $cells && -z $create && -z $patches ]]; then
    echo "  tribench   cells $(sed -n 's/^count cells //p' "$tmp/a_out")" \
         "  max_cell_deviation $(sed -n 's/^value max_cell_deviation //p' "$tmp/a_out")"
    echo "  occt       area $b"
    exit 0
  fi
  a=$(sed -n 's/^value area //p' "$tmp/a_out")
  if [[ -n $patches ]]; then
    echo "  tribench   triangles $(sed -n 's/^count triangles //p' "$tmp/a_out")" \
         "  degenerate $(sed -n 's/^count degenerate_triangles //p' "$tmp/a_out")   area $a"
    echo "  occt       area $b"
    awk -v a="$a" -v b="$b" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a > 0 && d <= 1e-3 * b) }' || {
      echo "$script: the areas differ by more than 0.1 %" >&2; exit 1; }
    exit 0
  fi
  if [[ -n $create ]]; then
    echo "  tribench   triangles $(sed -n 's/^count triangles //p' "$tmp/a_out")" \
         "  failed_surfaces $(sed -n 's/^count failed_surfaces //p' "$tmp/a_out")" \
         "  gap_polylines $(sed -n 's/^count gap_polylines //p' "$tmp/a_out")   area $a"
    echo "  occt       area $b"
    exit 0
  fi
  echo "  tribench   triangles $(sed -n 's/^count triangles //p' "$tmp/a_out")" \
       "  degenerate $(sed -n 's/^count degenerate_triangles //p' "$tmp/a_out")   area $a"
  echo "  occt       area $b"
  awk -v a="$a" -v b="$b" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a > 0 && d <= 1e-9 * a) }' || {
    echo "$script: the areas differ" >&2; exit 1; }
  exit 0
fi

"$tribench" --point-tol "$tol" --dump "$tmp/model.txt" "$model" >/dev/null
ours() { timed "$tmp/A" "$tmp/a_out" "$tribench" --until gaps --point-tol "$tol" "$model"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" --sew "$tol" "$tmp/model.txt"; }
alternate ours theirs
echo "$model at point tolerance $tol (tribench / OCCT sewing):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians tribench occt
a=$(sed -n 's/^count unmatched_segments //p' "$tmp/a_out")
b=$(sed -n 's/^count free_edges //p' "$tmp/b_out")
echo "  free       tribench $a   occt $b"
[[ -n $a && $a == "$b" ]] || { echo "$script: the free-segment counts differ" >&2; exit 1; }
