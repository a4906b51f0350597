#!/bin/bash
# Fails when a file of the feed tool includes from a floor above its own. The floors, top first, as
# feeds/README.md lists them; a folder under feeds/ that is not one of them fails too.
set -u
floors=(top article board read text fetch)
source_dir=${1:?usage: feeds_floors.sh SOURCE_DIR}

floor_of() {  # feeds/read/FeedParser.h -> 3; feeds/main.cpp -> 0; an unknown folder -> nothing
  local rest=${1#feeds/} name=top i
  [[ $rest == */* ]] && name=${rest%%/*}
  for i in "${!floors[@]}"; do
    [[ ${floors[$i]} == "$name" ]] && { echo "$i"; return; }
  done
}

cd "$source_dir" || exit 2
status=0
while IFS= read -r file; do
  own=$(floor_of "$file")
  if [[ -z $own ]]; then
    echo "$file: in a folder that is no floor of the feed tool"; status=1; continue
  fi
  while IFS= read -r target; do
    floor=$(floor_of "$target")
    if [[ -z $floor || $floor -lt $own ]]; then
      echo "$file includes $target, from above its floor"; status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(feeds\/[^"]*\)".*/\1/p' "$file")
done < <(find feeds -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
exit $status
