#!/usr/bin/env bash
# make_plate_vda.sh LENGTH WIDTH NU NV OUT.vda
#
# Writes a flat plate for `vdabench --command`: one VDA-FS surface over
# [0, LENGTH] x [0, WIDTH] at z 0, NU x NV patches, each span written as its
# power polynomial.
set -euo pipefail
usage="usage: make_plate_vda.sh LENGTH WIDTH NU NV OUT.vda"
length=${1:?$usage}
width=${2:?$usage}
nu=${3:?$usage}
nv=${4:?$usage}
out=${5:?$usage}
LC_ALL=C awk -v length_="$length" -v width="$width" -v nu="$nu" -v nv="$nv" \
  -f "$(dirname "$0")/vda_numbers.awk" -f <(cat <<'AWK'
BEGIN {
  print "PLATE    = HEADER / 1"
  print "FLAT PLATE"
  w = length_ / nu; h = width / nv
  m = 0
  for (k = 0; k <= nu; ++k) v[++m] = num(k)
  for (k = 0; k <= nv; ++k) v[++m] = num(k)
  printf "%-8s = SURF / %d, %d,\n", "PLATE", nu, nv
  print emit(v, m)
  for (j = 0; j < nv; ++j)
    for (i = 0; i < nu; ++i) {
      delete v
      m = 0
      v[++m] = 4; v[++m] = 4
      for (k = 0; k < 48; ++k) v[m + 1 + k] = num(0)
      # x = w (i + s), y = h (j + t), z = 0; s power fastest.
      v[m + 1] = num(w * i); v[m + 2] = num(w)
      v[m + 17] = num(h * j); v[m + 21] = num(h)
      m += 48
      line = emit(v, m)
      if (j == nv - 1 && i == nu - 1) sub(/, *$/, "", line)
      print line
    }
  print "E        = END"
}
AWK
) >"$out"
