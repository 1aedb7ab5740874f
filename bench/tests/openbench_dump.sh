#!/bin/sh
# openbench_dump.sh OPENBENCH MODEL DIR: `openbench --dump MODEL` with DIR as
# the temporary folder writes DIR/morvel-UID/RVdump000.txt: the record tree
# from the ROOT, then the QNR blocks. DIR is made and removed.
set -u
bench=$1 model=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir" || exit 1
out=$(TMP="$dir" TEMP= TEMPDIR= TMPDIR= "$bench" --dump "$model")
r=$?
echo "$out"
f=$(echo "$out" | sed -n 's/^dump //p')
ok=1
if [ $r = 0 ] && [ "$f" = "$dir/morvel-$(id -u)/RVdump000.txt" ] &&
   sed -n 2p "$f" | grep -q '^ Tarvolund geom file, version = [0-9]* $' &&
   grep -qx '0. maintype = 900 (ROOT) ' "$f" &&
   grep -qx '  \*\*\*\* GROUP (listdepth: 1) (grp: 1) \*\*\*\*\* ' "$f" &&
   [ "$(tail -c 21 "$f")" = "end - QNR data blocks" ]; then
  ok=0
fi
[ $ok = 0 ] || { echo "the dump is not as expected:"; head -20 "$f" 2>/dev/null; }
rm -rf "$dir"
exit $ok
