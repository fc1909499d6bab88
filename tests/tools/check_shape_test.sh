#!/usr/bin/env bash
# The shape check on a small tree of its own: a tree in shape passes, and
# each kind of fault planted in it fails with its line. (The repository
# itself is checked by tools/test.sh.)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check=$root/tools/check-shape.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fresh_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src/core" "$work/tree/src/platform/win32" "$work/tree/tests/core/helpers" \
    "$work/tree/tests/scripts" "$work/tree/tests/e2e/scenarios" "$work/tree/tools" "$work/tree/bench"
  cd "$work/tree"
  printf '#pragma once\n#if defined(VL_FAST)\n#endif\n' >src/core/core.hpp
  printf '#ifdef _WIN32\n#endif\n' >src/platform/win32/window.cpp
  printf '// the core (core_test.cpp)\n' >src/core/core.cpp
  printf 'x\n' >tests/core/core_test.cpp
  printf 'x\n' >tests/core/more_test.cpp
  printf 'x\n' >tests/core/helpers/helper.cpp
  printf 'vl_add_test(core_tests\n  SOURCES core_test.cpp more_test.cpp\n  helpers/helper.cpp)\n' \
    >tests/core/CMakeLists.txt
  printf 'key W\n' >tests/scripts/walk.script
  printf 'key X\n' >tests/scripts/rejects.script
  printf '# Goldens\nvl_script_test(walk)\nadd_test(NAME r COMMAND d ${CMAKE_CURRENT_SOURCE_DIR}/rejects.script)\n' \
    >tests/scripts/CMakeLists.txt
  printf 'true\n' >tests/e2e/scenarios/start.sh
  printf 'true\n' >tests/e2e/scenarios/packaged.sh
  printf 'vl_e2e_scenario(start)\n' >tests/e2e/CMakeLists.txt
  printf 'bash tests/e2e/scenarios/packaged.sh\n' >tests/e2e/package_test.sh
  printf 'bash tests/e2e/package_test.sh\n' >tools/test.sh
  seq 600 >bench/long_bench.cpp
}

. "$root/tests/tools/check_expect.sh"

fresh_tree
expect pass "a tree in shape"

fresh_tree
seq 601 >bench/long_bench.cpp
expect fail "a bench over 600 lines" "bench/long_bench.cpp: 601 lines, over 600"

fresh_tree
seq 700 >tools/long.sh
expect fail "a script over 600 lines" "tools/long.sh: 700 lines, over 600"

fresh_tree
printf '#pragma once\n  #  if defined(__linux__) || defined(X)\n#endif\n' >>src/core/core.hpp
expect fail "a platform #if in the core" "src/core/core.hpp:5: a platform #if outside src/platform/"

fresh_tree
printf '#elif _MSC_VER\n' >>src/core/core.cpp
expect fail "a platform #elif in the core" "src/core/core.cpp:2: a platform #if"

fresh_tree
printf 'x\n' >tests/core/forgotten_test.cpp
expect fail "a test file no CMakeLists names" "tests/core/forgotten_test.cpp: not registered"

fresh_tree
printf 'x\n' >tests/core/helpers/more_helper.cpp
printf '# helpers/more_helper.cpp is left out\n' >>tests/core/CMakeLists.txt
expect fail "a source named only in a comment" "tests/core/helpers/more_helper.cpp: not registered"

fresh_tree
printf 'x\n' >tests/core/re_test.cpp
expect fail "a name that only ends a registered one" "tests/core/re_test.cpp: not registered"

fresh_tree
printf 'key Y\n' >tests/scripts/late.script
expect fail "a golden script without vl_script_test" "tests/scripts/late.script: not registered"

fresh_tree
printf 'true\n' >tests/e2e/scenarios/forgotten.sh
expect fail "a scenario without vl_e2e_scenario" "tests/e2e/scenarios/forgotten.sh: not registered"

fresh_tree
printf 'true\n' >tests/e2e/lone_test.sh
expect fail "a test script nothing runs" "tests/e2e/lone_test.sh: not registered"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all shape checks behaved"
