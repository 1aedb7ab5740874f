#!/usr/bin/env bash
# make_project_vda.sh SOURCE_PATCHES WAVE_PATCHES OUT.vda
#
# Writes the VDA-FS input of `vdabench --command project:2,z`: surface 1 a
# flat SOURCE_PATCHES x SOURCE_PATCHES patch surface over [0, 160]^2 at z 10,
# surface 2 a WAVE_PATCHES x WAVE_PATCHES "egg crate" below it over
# [-8, 168]^2: in each patch z = +-48 s(1 - s) t(1 - t), the sign alternating
# patch by patch. bench/peers/occt_project_peer.cpp builds the same two.
set -euo pipefail
src=${1:?usage: make_project_vda.sh SOURCE_PATCHES WAVE_PATCHES OUT.vda}
wave=${2:?usage: make_project_vda.sh SOURCE_PATCHES WAVE_PATCHES OUT.vda}
out=${3:?usage: make_project_vda.sh SOURCE_PATCHES WAVE_PATCHES OUT.vda}
LC_ALL=C awk -v src="$src" -v wave="$wave" '
function num(v) { return sprintf("%.6f", v) }
function emit(list, n,   i, line) {
  line = "  "
  for (i = 1; i <= n; ++i) {
    line = line list[i] ","
    if (i % 4 == 0 && i < n) { print line; line = "  " } else line = line " "
  }
  return line
}
function surface(name, n, x0, size, flat,   i, j, k, m, c, line, v) {
  m = 0
  for (k = 0; k <= n; ++k) v[++m] = num(k)
  for (k = 0; k <= n; ++k) v[++m] = num(k)
  printf "%-8s = SURF / %d, %d,\n", name, n, n
  line = emit(v, m)
  print line
  for (j = 0; j < n; ++j)
    for (i = 0; i < n; ++i) {
      delete v
      m = 0
      v[++m] = 4; v[++m] = 4
      for (k = 0; k < 48; ++k) v[m + 1 + k] = num(0)
      # x = x0 + w s, y = y0 + w t, s power fastest.
      v[m + 1] = num(x0 + size * i); v[m + 2] = num(size)
      v[m + 17] = num(x0 + size * j); v[m + 21] = num(size)
      if (flat) v[m + 33] = num(10)
      else {
        c = ((i + j) % 2 ? -48 : 48)
        v[m + 33 + 5] = num(c); v[m + 33 + 6] = num(-c)
        v[m + 33 + 9] = num(-c); v[m + 33 + 10] = num(c)
      }
      m += 48
      line = emit(v, m)
      if (j == n - 1 && i == n - 1) sub(/, *$/, "", line)
      print line
    }
}
BEGIN {
  print "PROJECT  = HEADER / 1"
  print "FLAT SOURCE ABOVE AN EGG CRATE"
  surface("SRC", src, 0, 160 / src, 1)
  surface("WAVE", wave, -8, 176 / wave, 0)
  print "E        = END"
}' >"$out"
