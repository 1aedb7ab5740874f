#!/usr/bin/env bash
# rvd_compare.sh [--pairs N] MODEL.stl...
#
# The 2D drawing file against ezdxf, each as a whole process, in pairs that
# alternate which goes first (one warm-up pair, then N pairs, default 5), per
# model:
#   drawbench --facets OUT.rvd MODEL.stl    (one view: the facets as closed
#                                            polygons, written and read back)
#   ezdxf_rvd_peer.py OUT.dxf MODEL.stl     (the same facets as closed
#                                            LWPOLYLINEs, written and read back,
#                                            bench/peers)
# Prints per model both medians of wall seconds and peak memory, the medians
# of the pair-by-pair ratios (drawbench / ezdxf), the .rvd size with the
# write and read rates (MB of the file per second of the stage, medians), and
# both programs' read-back checks; at the end the median of the models'
# wall-time ratios. ezdxf is Debian's python3-ezdxf (installed when missing).
# Environment: DRAWBENCH (default build/bench/drawbench, built in Release when
# missing), PYTHON.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] MODEL.stl..." "$@"
python_peer ezdxf python3-ezdxf

drawbench=${DRAWBENCH:-$root/build/bench/drawbench}
release_build "$drawbench" drawbench
peer=$root/bench/peers/ezdxf_rvd_peer.py

count_of() { awk -v n="$2" '$1 == "count" && $2 == n {print $3}' "$1"; }
# stage_median FILE NAME: median of the stage's seconds over the runs in FILE.
stage_median() { awk -v n="$2" '$1 == "stage" && $2 == n {print $3}' "$1" | median; }

echo "pairs: $pairs after one warm-up pair; ratios are drawbench / ezdxf, medians of the pairs"
ratios=()
for model in "${models[@]}"; do
  : >"$tmp/A"; : >"$tmp/B"; : >"$tmp/stages"
  run_rvd() {
    timed "$tmp/A" "$tmp/a" "$drawbench" --facets "$tmp/o.rvd" "$model"
    cat "$tmp/a" >>"$tmp/stages"
  }
  run_dxf() { timed "$tmp/B" "$tmp/b" "$python" "$peer" "$tmp/o.dxf" "$model"; }
  alternate run_rvd run_dxf
  pair_medians "$tmp/A" "$tmp/B"
  ratios+=("$rw")
  mb=$(awk -v b="$(stat -c %s "$tmp/o.rvd")" 'BEGIN {printf "%.1f", b / 1048576}')
  w=$(stage_median "$tmp/stages" rvd_write); r=$(stage_median "$tmp/stages" rvd_read)
  echo "model $model: polygons $(count_of "$tmp/a" polygons) / $(count_of "$tmp/b" polygons)," \
       "read back equal $(count_of "$tmp/a" rvd_equal) / $(count_of "$tmp/b" dxf_equal)"
  print_pair_medians "drawbench" "ezdxf"
  awk -v mb="$mb" -v w="$w" -v r="$r" 'BEGIN {
    printf "  %-10s %s MB   write %.4f s (%.0f MB/s)   read %.4f s (%.0f MB/s)\n", ".rvd", mb, w,
      (w > 0 ? mb / w : 0), r, (r > 0 ? mb / r : 0) }'
  rm -f "$tmp/o.rvd" "$tmp/o.dxf"
done
printf 'median of the models'"'"' wall-time ratios: %s\n' "$(printf '%s\n' "${ratios[@]}" | median)"
