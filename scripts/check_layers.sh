#!/usr/bin/env bash
# Checks the library ladder: each library (its tests too) includes and links
# only its own folder and the libraries below it, and nothing outside the GUI
# folders includes wxWidgets or GL headers. Prints every offence; exit 1 on any.
#
# Ladder, lowest first. Folders on one rung may not include each other; the
# programs (tools, bench, fuzz, program) sit on top and may include any library.
set -euo pipefail
cd "$(dirname "$0")/.."

ladder=(
  "platform"
  "util"
  "VDA"
  "core"
  "curves"
  "surfaces"
  "mesh"
  "mesh/repair mesh/slice mesh/reduce"
  "formats vrml"
  "triangulate"
  "model"
  "model/io"
  "model/ops"
  "transform texture"
  "view select"
  "app"
  "commands dialogs prefs render curveedit drawing2d"
  "tools bench fuzz program"
)
gui="commands app view select dialogs prefs render curveedit drawing2d"

declare -A rank
for i in "${!ladder[@]}"; do
  for f in ${ladder[$i]}; do rank[$f]=$i; done
done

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
re='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^/">]+)/'
while IFS= read -r hit; do
  hit=${hit#./}
  [[ $hit =~ $re ]] || continue
  file=${BASH_REMATCH[1]} line=${BASH_REMATCH[2]} target=${BASH_REMATCH[3]}
  text=${hit#*:*:}
  folder=${file%%/*}
  if [ "$target" = wx ] || [ "$target" = GL ]; then
    is_gui "$folder" || offence "$file:$line: GUI header outside the GUI folders: $text"
    continue
  fi
  [ -n "${rank[$folder]+x}" ] || continue
  [ -n "${rank[$target]+x}" ] || continue
  [ "$target" = "$folder" ] && continue
  if [ "${rank[$target]}" -ge "${rank[$folder]}" ]; then
    offence "$file:$line: $folder/ includes $target/, which is not below it: $text"
  fi
done < <(grep -rnE --include='*.cpp' --include='*.cc' --include='*.c' --include='*.h' \
           --include='*.hpp' --exclude-dir=.git --exclude-dir='build*' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^/">]+/' . || true)

# Links: target_link_libraries and rv_tests_in in a folder's CMakeLists.txt name
# only libraries below the folder (its own targets aside).
for cm in */CMakeLists.txt; do
  folder=${cm%%/*}
  [ -n "${rank[$folder]+x}" ] || continue
  own=${rank[$folder]}
  # One command per line, comments dropped.
  cmds=$(sed -E 's/#.*//' "$cm" | tr '\n' ' ' | grep -oE '(target_link_libraries|rv_tests_in)\([^)]*\)' || true)
  while IFS= read -r cmd; do
    [ -n "$cmd" ] || continue
    for lib in $(sed -E 's/^[a-z_]+\(//; s/\)$//' <<<"$cmd" | tr ' ' '\n' | tail -n +2); do
      [ -n "${rank[$lib]+x}" ] || continue
      [ "$lib" = "$folder" ] && continue
      if [ "${rank[$lib]}" -ge "$own" ]; then
        offence "$cm: $folder links $lib, which is not below it: $cmd"
      fi
    done
  done <<<"$cmds"
done

if grep -rn 'LINK_INTERFACE_MULTIPLICITY' --include=CMakeLists.txt --include='*.cmake' . >/dev/null 2>&1; then
  offence "LINK_INTERFACE_MULTIPLICITY hides a circle between libraries: $(grep -rln LINK_INTERFACE_MULTIPLICITY --include=CMakeLists.txt --include='*.cmake' . | tr '\n' ' ')"
fi

if [ "$fail" -ne 0 ]; then
  echo "check_layers: libraries must form a ladder (platform, util, core, curves, surfaces, mesh, formats, triangulate, model, transform, view, app, GUI)." >&2
  exit 1
fi
echo "check_layers: ladder ok"
