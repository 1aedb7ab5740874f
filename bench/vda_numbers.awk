# Number lists of the VDA-FS files the bench scripts write (make_project_vda.sh,
# make_plate_vda.sh): six decimals, four to a line.
function num(v) { return sprintf("%.6f", v) }
# Prints list[1..n] four to a line and answers the last, unfinished line.
function emit(list, n,   i, line) {
  line = "  "
  for (i = 1; i <= n; ++i) {
    line = line list[i] ","
    if (i % 4 == 0 && i < n) { print line; line = "  " } else line = line " "
  }
  return line
}
