#!/bin/sh
# igesbench_occt_check.sh IGESBENCH PEER DIR: the IGES files OCCT writes
# (bench/peers/occt_iges_peer.cpp) read by igesbench must give the entities
# OCCT's IGESData_IGESModel reads from them, one by one (type and form) and
# so type by type. DIR is made and removed.
set -u
bench=$1 peer=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir" || exit 1
files=$("$peer" write "$dir") || { rm -rf "$dir"; exit 1; }
r=0
types=""
by_type() { awk '{print $1}' | sort -n | uniq -c | awk '{printf " %s:%s", $2, $1}'; }
for f in $files; do
  ours=$("$bench" "$f") || { echo "$f: igesbench failed"; r=1; continue; }
  theirs=$("$peer" list "$f") || { echo "$f: OCCT cannot read it"; r=1; continue; }
  a=$(echo "$ours" | awk '$1 == "entity" {print $2, $3}')
  b=$(echo "$theirs" | awk '$1 == "entity" {print $2, $3}')
  echo "$(basename "$f"): $(echo "$ours" | grep '^delimiters'), $(echo "$ours" | grep '^count' | tr '\n' ' ')"
  echo "  igesbench$(echo "$a" | by_type)"
  echo "  OCCT     $(echo "$b" | by_type)"
  if [ -z "$a" ] || [ "$a" != "$b" ]; then
    echo "  the entities differ"
    r=1
  fi
  types="$types $(echo "$a" | awk '{print $1}')"
done
distinct=$(echo "$types" | tr ' ' '\n' | grep . | sort -u | wc -l)
echo "entity types: $distinct"
# The files must hold a good spread of entity types to mean anything.
[ "$distinct" -ge 10 ] || r=1
rm -rf "$dir"
exit $r
