#!/usr/bin/env bash
# The layer check on a small tree of its own: a tree whose dependencies run
# down passes, and each kind of fault planted in it fails with its line.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check=$root/tools/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fresh_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src/low" "$work/tree/src/mid" "$work/tree/src/peer_a" "$work/tree/src/peer_b" \
    "$work/tree/src/top/sub" "$work/tree/tools"
  cd "$work/tree"
  printf '# bottom first\nlow\nmid\npeer_a peer_b\ntop\n' >src/LAYERS
  printf '#pragma once\n' >src/low/low.hpp
  printf '#include "low/low.hpp"\n#include "mid/helper.hpp"\n' >src/mid/mid.cpp
  printf '#pragma once\n#include "low/low.hpp"\n' >src/mid/helper.hpp
  printf '#include "mid/helper.hpp"\n#include "generated_here.hpp"\n#include <vector>\n' >src/peer_a/a.cpp
  printf '#include "low/low.hpp"\n' >src/peer_b/b.cpp
  printf '#include "peer_a/a.hpp"\n#include "peer_b/b.hpp"\n' >src/top/sub/deep.cpp
  printf '#include "top/sub/deep.hpp"\n' >tools/tool.cpp
  printf 'vl_core_library(vl_low\n  SOURCES low.cpp\n  DEPENDS Threads::Threads)\n' >src/low/CMakeLists.txt
  printf 'vl_core_library(vl_mid SOURCES mid.cpp DEPENDS vl_low)\n' >src/mid/CMakeLists.txt
  printf 'vl_core_library(vl_peer_a\n  SOURCES a.cpp # the first peer\n  DEPENDS vl_mid)\n' >src/peer_a/CMakeLists.txt
  printf 'vl_core_library(vl_top SOURCES sub/deep.cpp DEPENDS vl_peer_a)\ntarget_link_libraries(vl_top PUBLIC vl_low)\n' \
    >src/top/CMakeLists.txt
}

. "$root/tests/tools/check_expect.sh"

fresh_tree
expect pass "a tree whose dependencies run down"

fresh_tree
echo '#include "top/sub/deep.hpp"' >>src/low/low.hpp
expect fail "an upward include" "src/low/low.hpp:2: includes top/sub/deep.hpp: top is above low"

fresh_tree
echo '  #  include "peer_b/b.hpp"' >>src/peer_a/a.cpp
expect fail "an include of a peer" "src/peer_a/a.cpp:4: includes peer_b/b.hpp: peer_b is a peer of peer_a"

fresh_tree
echo 'target_link_libraries(vl_mid PRIVATE vl_top)' >>src/mid/CMakeLists.txt
expect fail "an upward link" "vl_mid links vl_top of top, which is not below mid"

fresh_tree
printf 'vl_core_library(vl_low\n  SOURCES low.cpp\n  DEPENDS vl_peer_a)\n' >src/low/CMakeLists.txt
expect fail "an upward DEPENDS over several lines" "vl_low links vl_peer_a of peer_a"

fresh_tree
mkdir -p src/stray && echo '#include "low/low.hpp"' >src/stray/s.cpp
expect fail "a folder without a layer" "src/stray: the folder has no layer"

fresh_tree
echo 'low' >>src/LAYERS
expect fail "a folder named twice" "low is named twice"

# The repository itself.
if ! out=$(bash "$check" "$root" 2>&1); then
  echo "FAIL: the repository's own layers:"
  echo "$out"
  failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all layer checks behaved"
