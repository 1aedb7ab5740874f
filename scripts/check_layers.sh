#!/usr/bin/env bash
# Checks the library ladder: each library (its tests too) includes and links
# only its own folder and the libraries below it, and nothing outside the GUI
# folders includes wxWidgets or GL headers. Prints every offence; exit 1 on any.
#
# Ladder, lowest first. Folders on one rung may not include each other; the
# programs (tools, bench, fuzz, program) sit on top and may include any library.
# A room (a sub-folder such as mesh/repair, library mesh_repair) has a rung of
# its own; a file belongs to the longest folder of the ladder its path starts with.
set -euo pipefail
cd "$(dirname "$0")/.."

ladder=(
  "platform"
  "util"
  "VDA"
  "core"
  "curves"
  "surfaces/kernel"
  "surfaces"
  "mesh"
  "mesh/repair mesh/slice mesh/reduce"
  "formats/iges"
  "formats vrml"
  "triangulate/trimkernel"
  "triangulate/vdamesh"
  "triangulate/patchmesh"
  "triangulate"
  "model"
  "model/io"
  "model/ops"
  "transform texture drawing2d/sheet"
  "render/raylune"
  "view select"
  "app"
  "commands dialogs prefs render curveedit drawing2d"
  "tools bench fuzz program"
)
gui="commands app view select dialogs prefs render curveedit drawing2d"

declare -A rank librank
for i in "${!ladder[@]}"; do
  for f in ${ladder[$i]}; do rank[$f]=$i; librank[${f//\//_}]=$i; done
done

# room_of PATH: sets room to the folder of the ladder PATH lies in (empty if none).
room_of() {
  local p=${1%/*}
  room=""
  while :; do
    [ -n "${rank[$p]+x}" ] && { room=$p; return; }
    [[ $p == */* ]] || return 0
    p=${p%/*}
  done
}

fail=0
offence() {
  echo "$1"
  fail=1
}

is_gui() {
  local f
  for f in $gui; do [ "$f" = "$1" ] && return 0; done
  return 1
}

# Includes: "x/..." or <x/...> where x is a folder of the ladder.
re='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^/">]+)/([^">]*)[">]'
while IFS= read -r hit; do
  hit=${hit#./}
  [[ $hit =~ $re ]] || continue
  file=${BASH_REMATCH[1]} line=${BASH_REMATCH[2]} top=${BASH_REMATCH[3]}
  text=${hit#*:*:}
  if [ "$top" = wx ] || [ "$top" = GL ]; then
    room_of "$file"
    is_gui "$room" || offence "$file:$line: GUI header outside the GUI folders: $text"
    continue
  fi
  inc="$top/${BASH_REMATCH[4]}"
  room_of "$file"; folder=$room
  room_of "$inc"; target=$room
  [ -n "$folder" ] || continue
  [ -n "$target" ] || continue
  [ "$target" = "$folder" ] && continue
  if [ "${rank[$target]}" -ge "${rank[$folder]}" ]; then
    offence "$file:$line: $folder/ includes $target/, which is not below it: $text"
  fi
done < <(grep -rnE --include='*.cpp' --include='*.cc' --include='*.c' --include='*.h' \
           --include='*.hpp' --exclude-dir=.git --exclude-dir='build*' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^/">]+/' . || true)

# Links: target_link_libraries and rv_tests_in in a folder's CMakeLists.txt name
# only libraries below the folder (its own targets aside).
while IFS= read -r cm; do
  cm=${cm#./}
  room_of "$cm"; folder=$room
  [ -n "$folder" ] || continue
  own=${rank[$folder]}
  ownlib=${folder//\//_}
  # One command per line, comments dropped.
  cmds=$(sed -E 's/#.*//' "$cm" | tr '\n' ' ' | grep -oE '(target_link_libraries|rv_tests_in)\([^)]*\)' || true)
  while IFS= read -r cmd; do
    [ -n "$cmd" ] || continue
    for lib in $(sed -E 's/^[a-z_]+\(//; s/\)$//' <<<"$cmd" | tr ' ' '\n' | tail -n +2); do
      [ -n "${librank[$lib]+x}" ] || continue
      [ "$lib" = "$ownlib" ] && continue
      if [ "${librank[$lib]}" -ge "$own" ]; then
        offence "$cm: $folder links $lib, which is not below it: $cmd"
      fi
    done
  done <<<"$cmds"
done < <(find . -mindepth 2 -name CMakeLists.txt -not -path './.git/*' -not -path './build*' | sort)

if grep -rn 'LINK_INTERFACE_MULTIPLICITY' --include=CMakeLists.txt --include='*.cmake' . >/dev/null 2>&1; then
  offence "LINK_INTERFACE_MULTIPLICITY hides a circle between libraries: $(grep -rln LINK_INTERFACE_MULTIPLICITY --include=CMakeLists.txt --include='*.cmake' . | tr '\n' ' ')"
fi

if [ "$fail" -ne 0 ]; then
  echo "check_layers: libraries must form a ladder (platform, util, core, curves, surfaces, mesh, mesh rooms, formats, triangulate, model, model/io, model/ops, transform and the drawing sheet, view, app, GUI)." >&2
  exit 1
fi
echo "check_layers: ladder ok"
