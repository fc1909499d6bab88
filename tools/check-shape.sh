#!/usr/bin/env bash
# Checks the shape of the code:
#   - no source or script in src/, tests/, bench/ or tools/ (C++ sources and
#     headers, shell, Perl, Python and CMake scripts) over 600 lines;
#   - no #if on the platform (_WIN32, __linux__, _MSC_VER, ...) in src/
#     outside src/platform/: the platform's code is chosen there, or by
#     source file in CMake;
#   - every test source under tests/ is registered: a C++ source or a
#     *_test.sh named, by its path from that folder, in the CMakeLists.txt
#     of its folder or of one above it; a golden script by
#     vl_script_test(NAME), a Wine scenario by vl_e2e_scenario(NAME). What
#     needs the built package may instead be named by its path in
#     tools/test.sh or in a *_test.sh.
# Usage: tools/check-shape.sh [ROOT]; prints each fault and exits 1 on any.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"
max_lines=600
faults=0
fault() {
  echo "$*"
  faults=$((faults + 1))
}

folders=()
for d in src tests bench tools; do [ -d "$d" ] && folders+=("$d"); done

# Sources and scripts, build output and fuzzing corpora left out.
while read -r n f; do
  [ "$f" != total ] && [ "$n" -gt "$max_lines" ] && fault "$f: $n lines, over $max_lines"
done < <(find "${folders[@]}" \( -name build -o -name corpus \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' -o -name '*.sh' \
  -o -name '*.pl' -o -name '*.py' -o -name '*.cmake' -o -name CMakeLists.txt \) -print0 | sort -z |
  xargs -0 -r wc -l)

platform_macros='_WIN32|_WIN64|WIN32|_WINDOWS|__linux__|__linux|linux|__unix__|__unix|unix|_MSC_VER|__MINGW32__|__MINGW64__|__CYGWIN__|__APPLE__|__MACH__|__FreeBSD__|__OpenBSD__|__NetBSD__|__ANDROID__|_POSIX_VERSION'
if [ -d src ]; then
  while IFS= read -r hit; do
    fault "$hit: a platform #if outside src/platform/"
  done < <(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.c' --include='*.cc' \
    "^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif|elifdef|elifndef)\\b.*\\b($platform_macros)\\b" src |
    grep -v '^src/platform/' | cut -d: -f1,2 || true)
fi

if [ -d tests ]; then
  # Every path a CMakeLists.txt under tests/ names, from its own folder
  # ("${CMAKE_CURRENT_SOURCE_DIR}/x.sh" names x.sh), and every NAME of
  # vl_script_test(NAME) and vl_e2e_scenario(NAME); comments left out.
  declare -A named=()
  mapfile -t paths < <(find tests -name build -prune -o -name CMakeLists.txt -type f -print0 |
    xargs -0 -r awk '
      {
        sub(/#.*/, "")
        dir = FILENAME
        sub(/\/[^\/]*$/, "", dir)
        if (match($0, /^[ \t]*vl_(script_test|e2e_scenario)\([ \t]*[A-Za-z0-9_]+[ \t]*\)/)) {
          name = substr($0, RSTART, RLENGTH)
          sub(/^[^(]*\([ \t]*/, "", name)
          sub(/[ \t]*\)$/, "", name)
          print dir "/" name ".script"
          print dir "/scenarios/" name ".sh"
        }
        gsub(/[()"\t]/, " ")
        for (i = 1; i <= NF; i++) {
          word = $i
          sub(/.*\}\//, "", word)
          if (word != "") print dir "/" word
        }
      }')
  for path in "${paths[@]}"; do named["$path"]=1; done

  # The test command and the test scripts, which may run what needs the
  # built package.
  runners=""
  for f in tools/test.sh $(find tests -name '*_test.sh' | sort); do
    [ -f "$f" ] && runners+=$(<"$f")$'\n'
  done

  registered() { # path under tests/
    [ -n "${named[$1]:-}" ] || [[ $runners == *"$1"* ]]
  }

  while IFS= read -r -d '' f; do
    registered "$f" || fault "$f: not registered in a CMakeLists.txt"
  done < <(find tests \( -name build -o -name corpus -o -name fixtures \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*_test.sh' -o -name '*.script' \
    -o -path 'tests/e2e/scenarios/*.sh' \) -print0 | sort -z)
fi

if [ "$faults" -gt 0 ]; then
  echo "check-shape: $faults faults against the code's shape" >&2
  exit 1
fi
echo "check-shape: the code's shape holds"
