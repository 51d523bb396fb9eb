#!/usr/bin/env bash
# The native side's lowest layers stay below the domains: a file in src/lib includes only
# src/lib, and a file in src/command only src/command and src/lib. Every include of a folder
# of src/ from elsewhere is printed with its place, and the check fails.
#
#   source_layers.sh <source root>       check the tree
#   source_layers.sh --check-itself      show that a tree with such includes fails
set -euo pipefail

check_tree() {
  local root=$1 status=0
  local -A folders=()
  local dir
  for dir in "$root"/src/*/; do folders[$(basename "$dir")]=1; done
  # layer:folders it may include
  local rule layer allowed file line number text target
  for rule in "lib:lib" "command:command lib"; do
    layer=${rule%%:*}
    allowed=" ${rule#*:} "
    [ -d "$root/src/$layer" ] || continue
    while IFS= read -r -d '' file; do
      number=0
      while IFS= read -r line || [ -n "$line" ]; do
        number=$((number + 1))
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([A-Za-z0-9_]+)/ ]] || continue
        target=${BASH_REMATCH[1]}
        [ -n "${folders[$target]:-}" ] || continue
        case $allowed in *" $target "*) continue ;; esac
        text=${line#"${line%%[![:space:]]*}"}
        echo "${file#"$root"/}:$number: $text (src/$layer includes only from:${allowed% })"
        status=1
      done <"$file"
    done < <(find "$root/src/$layer" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \
                -o -name '*.in' \) -print0 | sort -z)
  done
  return $status
}

if [ "${1:-}" = "--check-itself" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch"/src/{lib,command,run,settings}
  printf '#include "lib/text.hpp"\n#include <vector>\n' >"$scratch/src/lib/fine.hpp"
  printf '#include "command/app.hpp"\n#include "lib/text.hpp"\n' >"$scratch/src/command/fine.cpp"
  printf '#include "lib/text.hpp"\n  #  include <settings/keys.hpp>\n' >"$scratch/src/lib/up.hpp"
  printf '#pragma once\n#include "run/guarded.hpp"\n' >"$scratch/src/command/up.hpp"
  if found=$(check_tree "$scratch"); then
    echo "a tree with includes from below the domains passed" >&2
    exit 1
  fi
  expected="src/command/up.hpp:2: #include \"run/guarded.hpp\" (src/command includes only from: command lib)
src/lib/up.hpp:2: #  include <settings/keys.hpp> (src/lib includes only from: lib)"
  if [ "$(sort <<<"$found")" != "$expected" ]; then
    printf 'expected:\n%s\nfound:\n%s\n' "$expected" "$found" >&2
    exit 1
  fi
  exit 0
fi

check_tree "${1:?usage: source_layers.sh <source root> | --check-itself}"
