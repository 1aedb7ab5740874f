#!/usr/bin/env bash
# make_project_vda.sh SOURCE_PATCHES WAVE_PATCHES OUT.vda
#
# Writes the VDA-FS input of `vdabench --command project:2,z`: surface 1 a
# flat SOURCE_PATCHES x SOURCE_PATCHES patch surface over [0, 160]^2 at z 10,
# surface 2 below it a WAVE_PATCHES x WAVE_PATCHES patch wave over
# [-8, 168]^2: the uniform cubic B-spline of (WAVE_PATCHES + 3)^2 poles,
# pole (a, b) at x = -8 + w (a - 1), y = -8 + w (b - 1), z = 3 sin(a / 3)
# cos(b / 4) with w = 176 / WAVE_PATCHES, each span written as its power
# polynomial. bench/peers/occt_project_peer.cpp builds the same two.
set -euo pipefail
src=${1:?usage: make_project_vda.sh SOURCE_PATCHES WAVE_PATCHES OUT.vda}
wave=${2:?usage: make_project_vda.sh SOURCE_PATCHES WAVE_PATCHES OUT.vda}
out=${3:?usage: make_project_vda.sh SOURCE_PATCHES WAVE_PATCHES OUT.vda}
LC_ALL=C awk -v src="$src" -v wave="$wave" \
  -f "$(dirname "$0")/vda_numbers.awk" -f <(cat <<'AWK'
function pole(a, b, c, x0, size) {
  if (c == 0) return x0 + size * (a - 1)
  if (c == 1) return x0 + size * (b - 1)
  return 3 * sin(a / 3) * cos(b / 4)
}
# The power coefficient (s power k, t power l) of coordinate c of span (i, j).
function span(i, j, k, l, c, x0, size,   a, b, r) {
  r = 0
  for (a = 0; a < 4; ++a)
    for (b = 0; b < 4; ++b)
      r += M[k, a] * M[l, b] * pole(i + a, j + b, c, x0, size)
  return r
}
function surface(name, n, x0, size, flat,   i, j, k, l, m, c, line, v) {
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
      else
        for (c = 0; c < 3; ++c)
          for (l = 0; l < 4; ++l)
            for (k = 0; k < 4; ++k) v[m + 1 + 16 * c + 4 * l + k] = num(span(i, j, k, l, c, x0, size))
      m += 48
      line = emit(v, m)
      if (j == n - 1 && i == n - 1) sub(/, *$/, "", line)
      print line
    }
}
BEGIN {
  # The uniform cubic B-spline span in power form, times 6.
  split("1 4 1 0 -3 0 3 0 3 -6 3 0 -1 3 -3 1", e, " ")
  for (k = 0; k < 16; ++k) M[int(k / 4), k % 4] = e[k + 1] / 6
  print "PROJECT  = HEADER / 1"
  print "FLAT SOURCE ABOVE A WAVE"
  surface("SRC", src, 0, 160 / src, 1)
  surface("WAVE", wave, -8, 176 / wave, 0)
  print "E        = END"
}
AWK
) >"$out"
