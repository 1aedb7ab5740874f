# Kernel surface files (".dtf") made by the bench/*_compare.sh scripts.

# grid_dtf K X Y Z: a K x K-patch surface of (K + 1)^2 nodes, node (i, j) at
# the awk expressions X, Y, Z in i, j and k = K.
grid_dtf() {
  awk -v k="$1" "BEGIN { printf \"N %d;%d\\n\", k + 1, k + 1
    for (j = 0; j <= k; ++j) { if (j) print \"%\"
      for (i = 0; i <= k; ++i) printf \"P%.6f;%.6f;%.6f\\n\", $2, $3, $4 }
    print \"\$\" }"
}

# wavy_dtf K: the wavy K x K-patch grid z = 0.5 sin(0.7 x) cos(0.5 y).
wavy_dtf() { grid_dtf "$1" i j "0.5 * sin(0.7 * i) * cos(0.5 * j)"; }
