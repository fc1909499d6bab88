#!/usr/bin/env bash
# Checks that dependencies run down the layer order of src/LAYERS only:
#   - every folder of src/ that holds sources is named there once;
#   - an #include "..." of a file in src/ names its own folder or a folder on
#     a line above its own (folders on one line are peers: neither includes
#     the other); tools/ and bench/ stand above every layer;
#   - a library of a src/ folder links (vl_core_library DEPENDS,
#     target_link_libraries) only libraries of its own folder or of a layer
#     below it.
# Usage: tools/check-layers.sh [ROOT]; prints each fault and exits 1 on any.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"
layers_file=src/LAYERS
[ -f "$layers_file" ] || { echo "check-layers: $layers_file is missing" >&2; exit 1; }

declare -A rank=()   # folder -> line number of its layer
declare -A listed=() # folder -> 1
n=0
while IFS= read -r line || [ -n "$line" ]; do
  line=${line%%#*}
  read -ra words <<<"$line"
  [ ${#words[@]} -eq 0 ] && continue
  n=$((n + 1))
  for w in "${words[@]}"; do
    if [ -n "${listed[$w]:-}" ]; then
      echo "$layers_file: $w is named twice"
      exit 1
    fi
    rank[$w]=$n
    listed[$w]=1
  done
done <"$layers_file"
top=$((n + 1))
faults=0
fault() {
  echo "$*"
  faults=$((faults + 1))
}

# The listed folder a path under src/ belongs to: the longest listed prefix.
owner() { # path-relative-to-src
  local d=$1
  while [ -n "$d" ] && [ "$d" != "." ]; do
    if [ -n "${listed[$d]:-}" ]; then
      printf '%s' "$d"
      return 0
    fi
    [ "$d" = "${d%/*}" ] && break
    d=${d%/*}
  done
  return 1
}

# Every folder with sources has a layer.
while IFS= read -r dir; do
  rel=${dir#src/}
  owner "$rel" >/dev/null || fault "src/$rel: the folder has no layer in $layers_file"
done < <(find src -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) -printf '%h\n' | sort -u)

# Includes.
check_includes() { # file from_folder from_rank
  local file=$1 from=$2 from_rank=$3 lineno=0 line inc dir to to_rank
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    inc=${BASH_REMATCH[1]}
    dir=${inc%/*}
    [ "$dir" = "$inc" ] && continue   # a file of the same folder
    [ -d "src/$dir" ] || continue     # generated or outside src/
    to=$(owner "$dir") || { fault "$file:$lineno: includes $inc, whose folder has no layer"; continue; }
    [ "$to" = "$from" ] && continue
    to_rank=${rank[$to]}
    if [ "$to_rank" -ge "$from_rank" ]; then
      if [ "$to_rank" -eq "$from_rank" ]; then
        fault "$file:$lineno: includes $inc: $to is a peer of $from, not below it"
      else
        fault "$file:$lineno: includes $inc: $to is above $from"
      fi
    fi
  done <"$file"
}

while IFS= read -r file; do
  rel=${file#src/}
  from=$(owner "${rel%/*}") || continue
  check_includes "$file" "$from" "${rank[$from]}"
done < <(find src -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) | sort)
for outer in tools bench; do
  [ -d "$outer" ] || continue
  while IFS= read -r file; do
    check_includes "$file" "$outer" "$top"
  done < <(find "$outer" -type f \( -name '*.cpp' -o -name '*.hpp' \) | sort)
done

# Libraries: which folder defines each, then what each links.
declare -A lib_folder=()
calls() { # CMakeLists.txt: one line per call, "name args..." with comments dropped
  awk '
    { sub(/#.*/, "") }
    {
      line = line " " $0
      while (match(line, /[A-Za-z_]+\(/)) {
        start = RSTART; name = substr(line, RSTART, RLENGTH - 1)
        rest = substr(line, RSTART + RLENGTH)
        depth = 1; out = ""
        for (i = 1; i <= length(rest) && depth > 0; i++) {
          c = substr(rest, i, 1)
          if (c == "(") depth++
          else if (c == ")") depth--
          if (depth > 0) out = out c
        }
        if (depth > 0) break
        print name " " out
        line = substr(rest, i)
      }
    }' "$1"
}
while IFS= read -r cm; do
  rel=${cm#src/}
  folder=$(owner "${rel%/CMakeLists.txt}") || continue
  while read -r name target _; do
    case $name in
      vl_core_library | add_library | add_executable) lib_folder[$target]=$folder ;;
    esac
  done < <(calls "$cm")
done < <(find src -name CMakeLists.txt | sort)

while IFS= read -r cm; do
  rel=${cm#src/}
  folder=$(owner "${rel%/CMakeLists.txt}") || continue
  while read -r name target args; do
    case $name in
      vl_core_library) deps=${args#*DEPENDS} ; [ "$deps" = "$args" ] && deps= ;;
      target_link_libraries) deps=$args ;;
      *) continue ;;
    esac
    owner_folder=${lib_folder[$target]:-$folder}
    for dep in $deps; do
      case $dep in PUBLIC | PRIVATE | INTERFACE) continue ;; esac
      to=${lib_folder[$dep]:-}
      [ -n "$to" ] || continue   # a system or third-party library
      [ "$to" = "$owner_folder" ] && continue
      if [ "${rank[$to]}" -ge "${rank[$owner_folder]}" ]; then
        fault "$cm: $target links $dep of $to, which is not below $owner_folder"
      fi
    done
  done < <(calls "$cm")
done < <(find src -name CMakeLists.txt | sort)

if [ "$faults" -gt 0 ]; then
  echo "check-layers: $faults faults against the order of $layers_file" >&2
  exit 1
fi
echo "check-layers: every include and link runs down the order of $layers_file"
