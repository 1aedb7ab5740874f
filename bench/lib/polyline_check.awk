# awk -v tol=T -f polyline_check.awk CURVES POINTS: every "point X Y Z" of
# POINTS (a peer's) within T of the polylines of the "curve" and "point"
# lines of CURVES (ours); prints the count and the farthest distance, exit 1
# when a point lies farther or there is none.
FNR == NR {
  if ($1 == "curve") { c++; n[c] = 0 }
  else if ($1 == "point") { k = ++n[c]; X[c, k] = $2; Y[c, k] = $3; Z[c, k] = $4 }
  next
}
$1 == "point" {
  best = 1e300
  for (i = 1; i <= c; i++)
    for (k = 1; k < n[i]; k++) {
      dx = X[i, k + 1] - X[i, k]; dy = Y[i, k + 1] - Y[i, k]; dz = Z[i, k + 1] - Z[i, k]
      ex = $2 - X[i, k]; ey = $3 - Y[i, k]; ez = $4 - Z[i, k]
      dd = dx * dx + dy * dy + dz * dz
      f = dd > 0 ? (ex * dx + ey * dy + ez * dz) / dd : 0
      if (f < 0) f = 0; if (f > 1) f = 1
      ex -= f * dx; ey -= f * dy; ez -= f * dz
      d = ex * ex + ey * ey + ez * ez
      if (d < best) best = d
    }
  m++; best = sqrt(best); if (best > worst) worst = best
}
END { printf "oracle: %d contour points, farthest %.2e from the silhouette\n", m, worst; exit m < 1 || worst > tol }
