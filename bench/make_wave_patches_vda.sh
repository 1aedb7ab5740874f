#!/usr/bin/env bash
# make_wave_patches_vda.sh N OUT.vda
#
# Writes N x N single-patch VDA-FS surfaces tiling a wave for `vdabench
# --command offset:D`: patch (i, j) covers [2i, 2i + 2] x [2j, 2j + 2], its
# height the bilinear blend of z = 3 sin(x / 9) cos(y / 13) at its corners,
# each written as its power polynomial. bench/peers/occt_offset_peer.cpp
# builds the same patches.
set -euo pipefail
usage="usage: make_wave_patches_vda.sh N OUT.vda"
n=${1:?$usage}
out=${2:?$usage}
LC_ALL=C awk -v n="$n" -f "$(dirname "$0")/vda_numbers.awk" -f <(cat <<'AWK'
function wave(x, y) { return 3 * sin(x / 9) * cos(y / 13) }
BEGIN {
  print "WAVE     = HEADER / 1"
  print "WAVE PATCHES"
  for (j = 0; j < n; ++j)
    for (i = 0; i < n; ++i) {
      x = 2 * i; y = 2 * j
      z00 = wave(x, y); z10 = wave(x + 2, y); z01 = wave(x, y + 2); z11 = wave(x + 2, y + 2)
      name = sprintf("S%d", j * n + i)
      printf "%-8s = SURF / 1, 1,\n", name
      delete v
      m = 0
      v[++m] = num(0); v[++m] = num(1); v[++m] = num(0); v[++m] = num(1)
      print emit(v, m)
      delete v
      m = 0
      v[++m] = 4; v[++m] = 4
      for (k = 0; k < 48; ++k) v[m + 1 + k] = num(0)
      # x = x0 + 2 s, y = y0 + 2 t, z bilinear; s power fastest.
      v[m + 1] = num(x); v[m + 2] = num(2)
      v[m + 17] = num(y); v[m + 21] = num(2)
      v[m + 33] = num(z00); v[m + 34] = num(z10 - z00); v[m + 37] = num(z01 - z00)
      v[m + 38] = num(z11 - z10 - z01 + z00)
      m += 48
      line = emit(v, m)
      sub(/, *$/, "", line)
      print line
    }
  print "E        = END"
}
AWK
) >"$out"
