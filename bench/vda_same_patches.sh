#!/usr/bin/env bash
# vda_same_patches.sh A.vda B.vda [TOL]
#
# Whether two VDA-FS files hold the same surface patches, in any order: each
# patch of A (its degrees and power coefficients) is matched with a patch of
# B that is not matched yet, every coefficient within TOL (default 1e-7)
# times the patch's largest coefficient (at least 1). The files keep nine
# significant digits, and a read turns the coefficients into single-precision
# control points, so a patch written, read and written again may change in
# its last digits. Prints count patches_a, count patches_b, count unmatched
# and value max_diff (the largest coefficient difference of the matches,
# relative); exits 1 unless every patch of both files is matched.
set -euo pipefail
usage="usage: vda_same_patches.sh A.vda B.vda [TOL]"
a=${1:?$usage}
b=${2:?$usage}
tol=${3:-1e-7}
LC_ALL=C awk -v tol="$tol" '
function abs(x) { return x < 0 ? -x : x }
# The SURF element text of one file, its patches appended to the file list f.
function flush(f,    n, t, i, k, nps, npt, at, ku, kv, m, p) {
  if (elem == "") return
  gsub(/[ \t]/, "", elem)
  n = split(elem, t, ",")
  elem = ""
  nps = t[1] + 0; npt = t[2] + 0
  at = 3 + (nps + 1) + (npt + 1)
  for (p = 0; p < nps * npt && at + 1 <= n; ++p) {
    ku = t[at] + 0; kv = t[at + 1] + 0
    m = 3 * ku * kv
    k = ++count[f]
    key[f, k] = ku "," kv
    size[f, k] = m
    scale[f, k] = 1
    for (i = 1; i <= m; ++i) {
      c[f, k, i] = t[at + 1 + i] + 0
      if (abs(c[f, k, i]) > scale[f, k]) scale[f, k] = abs(c[f, k, i])
    }
    at += 2 + m
  }
}
FNR == 1 { if (NR > 1) flush(file); file = (NR == FNR) ? "a" : "b"; elem = "" }
{
  line = substr($0, 1, 72)
  sub(/\r$/, "", line)
  if (line ~ /^\$\$/) next
  if (line ~ /=/) {
    flush(file)
    if (line ~ /= *SURF *\//) { sub(/^[^\/]*\//, "", line); elem = line }
    next
  }
  if (elem != "") elem = elem line
}
END {
  flush(file)
  unmatched = 0; worst = 0
  for (i = 1; i <= count["a"]; ++i) {
    best = -1; bestd = 0
    for (j = 1; j <= count["b"]; ++j) {
      if (used[j] || key["b", j] != key["a", i]) continue
      d = 0
      for (k = 1; k <= size["a", i]; ++k) {
        e = abs(c["a", i, k] - c["b", j, k]) / scale["a", i]
        if (e > d) d = e
        if (d > tol) break
      }
      if (d <= tol && (best < 0 || d < bestd)) { best = j; bestd = d }
    }
    if (best < 0) { ++unmatched; continue }
    used[best] = 1
    if (bestd > worst) worst = bestd
  }
  for (j = 1; j <= count["b"]; ++j) if (!used[j]) ++unmatched
  printf "count patches_a %d\ncount patches_b %d\ncount unmatched %d\nvalue max_diff %.3g\n",
         count["a"], count["b"], unmatched, worst
  exit unmatched != 0 || count["a"] == 0
}' "$a" "$b"
