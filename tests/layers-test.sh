#!/usr/bin/env bash
# The folders are layers: each may include only itself and the folders under it, and only
# forms/ and ui/ may include Qt. A file that reaches up, or a room that names its includes
# by a way round ("../"), fails here before it makes the link graph lie.
# Usage: layers-test.sh <source tree>
set -euo pipefail
cd "$1"

# What each folder may include besides itself: the folders under it, all the way down.
declare -A below=(
  [runtime]=""
  [text]="runtime"
  [store]="runtime"
  [notebook]="store text runtime"
  [exchange]="text store runtime"
  [sync]="exchange text store runtime"
  [commands]="sync notebook exchange text store runtime"
  [forms]="exchange text store runtime"
  [ui]="forms notebook exchange text store runtime"
)
qt_allowed=" forms ui "

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for folder in "${!below[@]}"; do
  allowed=" $folder ${below[$folder]} "
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      number=${line%%:*} include=${line#*:}
      if [[ "$include" =~ ^#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
        target=${BASH_REMATCH[1]}
        if [[ "$target" == *../* ]]; then
          fail "$file:$number: includes \"$target\" by a way round; name its folder"
        elif [[ "$target" == */* ]]; then
          [[ "$allowed" == *" ${target%%/*} "* ]] ||
            fail "$file:$number: $folder/ includes \"$target\", which is not under it"
        fi
      elif [[ "$include" =~ ^#[[:space:]]*include[[:space:]]*\<Q ]]; then
        [[ "$qt_allowed" == *" $folder "* ]] || fail "$file:$number: $folder/ includes Qt: ${include#\#}"
      fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" | sed 's/^\([0-9]*\):[[:space:]]*/\1:/')
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

# Every folder of sources is one of the layers above, so a new one is placed on purpose.
while IFS= read -r -d '' file; do
  folder=${file%%/*}
  case "$folder" in tests | bench | build* | .git) continue ;; esac
  [[ -v below[$folder] ]] || fail "$file: the folder $folder/ is in no layer of this test"
done < <(find . -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\0')

((failures == 0)) || { echo "FAIL: $failures include(s) out of their layer"; exit 1; }
echo "every folder includes only the folders under it"
