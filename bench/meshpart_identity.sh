#!/usr/bin/env bash
# meshpart_identity.sh [--cores LIST] REFERENCE_MESHPART MODEL...
#
# Whether this build's meshpart splits exactly as another build's does: both
# run with the separation command's arguments on each model, pinned to the
# cores LIST (a taskset list; default 2, one core: one thread; give several
# for the threaded runs):
#   meshpart -Fb -f MODEL -V7 -Ob -o OUT "-t 3" -b 0 -m 0.001000
# and the piece files (names and bytes), the exit code and the messages (the
# program's own path left out) must be the same. A text STL model is first
# written as binary STL (the form the command passes); one of which not every
# facet converts fails. Prints one line per model, "same", "DIFF" with the
# files that differ or "FAIL"; exits 1 when any differs or fails.
# Environment: MESHPART (default build/program/meshpart), built in Release
# when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
identity_args "[--cores LIST] REFERENCE_MESHPART MODEL..." "$@"
meshpart=${MESHPART:-$root/build/program/meshpart}
release_build "$meshpart" meshpart

# MODEL as binary STL: the file itself when it is binary by its size or no
# text STL ("solid" first, printable text), else its text facets written to OUT. A text model
# of which no facet or not every facet converts is refused.
binary_model() {
  if is_binary_stl "$1"; then echo "$1"; return; fi
  python3 - "$1" "$2" <<'PY'
import re, struct, sys
d = open(sys.argv[1], "rb").read()
head = d[:4096]
if not head.lstrip().lower().startswith(b"solid") or any(c < 32 and c not in b"\t\n\v\f\r" or c > 126 for c in head):
    print(sys.argv[1]); sys.exit()
facets, blocks = [], 0
for m in re.finditer(rb"facet\s+normal\s+(\S+)\s+(\S+)\s+(\S+)(.*?)endfacet", d, re.S | re.I):
    blocks += 1
    try:
        v = [float(x) for x in m.groups()[:3]]
        v += [float(x) for x in re.findall(rb"vertex\s+(\S+)\s+(\S+)\s+(\S+)", m.group(4), re.I)[0:3] for x in x]
    except ValueError:
        continue
    if len(v) == 12: facets.append(struct.pack("<12fH", *v, 0))
words = len(re.findall(rb"^\s*facet\b", d, re.I | re.M))
if not facets or len(facets) != blocks or blocks != words:
    sys.exit("%s: %d of %d text facets converted" % (sys.argv[1], len(facets), max(blocks, words)))
with open(sys.argv[2], "wb") as f:
    f.write(b"binary".ljust(80, b" ") + struct.pack("<I", len(facets)) + b"".join(facets))
print(sys.argv[2])
PY
}

status=0
for given in "${models[@]}"; do
  model=$(binary_model "$given" "$tmp/model.stl") || { echo "FAIL  $given: not converted"; status=1; continue; }
  for side in reference this; do
    program=$meshpart
    [[ $side == reference ]] && program=$reference
    out=$tmp/$side
    rm -rf "$out"
    mkdir -p "$out/pieces"
    rc=0
    taskset -c "$cores" "$program" -Fb -f "$model" -V7 -Ob -o "$out/pieces/p" "-t 3" -b 0 -m 0.001000 \
      >"$out/stdout" 2>"$out/stderr" || rc=$?
    echo "$rc" >"$out/rc"
    sed -i -e "s#$out/#OUT/#g" -e "s#^$program\\b#meshpart#" "$out/stderr" "$out/stdout"
  done
  pieces=$(find "$tmp/this/pieces" -type f | wc -l)
  identity_verdict "$given" "$pieces pieces"
done
exit $status
