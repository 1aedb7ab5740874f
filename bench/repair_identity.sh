#!/usr/bin/env bash
# repair_identity.sh [--cores LIST] REFERENCE_MESHMEND MODEL...
#
# Whether this build's meshmend repairs exactly as another build's does: both
# run with Auto Repair's arguments on each model, pinned to the cores LIST
# (a taskset list; default 2, one core: one thread; give several for the
# threaded runs):
#   meshmend -h R -o OUT -f MODEL -I0 -p E -P1 -g S -G 0.0 -b 0.010000 -u1 -m T
#     (S the model's largest side, T = S / 1e6 and at least 1e-5)
# and the repaired STL, the error STL files, the report (without its
# creation date), the exit code and the messages (the program's own path
# left out) must be the same bytes. Prints one line per model, "same" or
# "DIFF" with the files that differ; exits 1 when any differs.
# Environment: MESHMEND (default build/program/meshmend), built in Release
# when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
identity_args "[--cores LIST] REFERENCE_MESHMEND MODEL..." "$@"
meshmend=${MESHMEND:-$root/build/program/meshmend}
release_build "$meshmend" meshmend

# Largest side of an STL model's box (binary by is_binary_stl, else ASCII).
model_size() {
  local binary=0
  if is_binary_stl "$1"; then binary=1; fi
  python3 - "$1" "$binary" <<'PY'
import array, re, sys
d = open(sys.argv[1], "rb").read()
n = int.from_bytes(d[80:84], "little") if sys.argv[2] == "1" else -1
lo, hi = [1e38] * 3, [-1e38] * 3
def add(v):
    for k in range(3):
        lo[k] = min(lo[k], v[k]); hi[k] = max(hi[k], v[k])
if n >= 0:
    for i in range(n):
        v = array.array("f", d[84 + 50 * i + 12:84 + 50 * i + 48])
        for j in range(3): add(v[3 * j:3 * j + 3])
else:
    for m in re.finditer(rb"vertex\s+(\S+)\s+(\S+)\s+(\S+)", d):
        try: add([float(x) for x in m.groups()])
        except ValueError: pass
print("%f" % max(max(hi[k] - lo[k] for k in range(3)), 0.0) if hi[0] >= lo[0] else "1.000000")
PY
}

status=0
for model in "${models[@]}"; do
  size=$(model_size "$model")
  tol=$(awk -v s="$size" 'BEGIN { t = s / 1e6; if (!(t > 1e-5)) t = 1e-5; printf "%f", t }')
  for side in reference this; do
    program=$meshmend
    [[ $side == reference ]] && program=$reference
    out=$tmp/$side
    rm -rf "$out"
    mkdir -p "$out"
    rc=0
    taskset -c "$cores" "$program" -h "$out/r.vda" -o "$out/o.stl" -f "$model" -I0 -p "$out/e.stl" \
      -P1 -g "$size" -G 0.0 -b 0.010000 -u1 -m "$tol" >"$out/stdout" 2>"$out/stderr" || rc=$?
    echo "$rc" >"$out/rc"
    [[ -f $out/r.vda ]] && sed -i '/^CREATION DATE/d' "$out/r.vda"
    sed -i -e '/meshmend(info): \(id =\|apparently running from\)/d' -e "s#^$program:#meshmend:#" \
      "$out/stderr"
  done
  identity_verdict "$model"
done
exit $status
