#!/usr/bin/env bash
# Cross-builds for Windows the libraries that Debian ships only for Linux,
# from Debian's own source packages, into build/windows-deps/prefix.
# A library already built there is kept.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps=${VL_WINDOWS_DEPS:-$root/build/windows-deps}
export VL_WINDOWS_DEPS=$deps
prefix=$deps/prefix
toolchain=$root/cmake/toolchain-mingw64.cmake
mkdir -p "$deps/src" "$prefix"

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.ccache}
jobs=$(nproc)

cmake_cross() { # source-dir build-dir extra-args...
  local src=$1 bld=$2; shift 2
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
  cmake --build "$bld" -j "$jobs" >/dev/null
  cmake --install "$bld" >/dev/null
}

debian_source() { # package -> prints the unpacked folder
  local pkg=$1
  local dir
  dir=$(find "$deps/src" -maxdepth 1 -type d -name "$pkg-*" | head -n 1)
  if [ -z "$dir" ]; then
    (cd "$deps/src" && apt-get source -qq "$pkg" >/dev/null 2>&1)
    dir=$(find "$deps/src" -maxdepth 1 -type d -name "$pkg-*" | head -n 1)
  fi
  [ -n "$dir" ] || { echo "setup: could not get the Debian source of $pkg" >&2; exit 1; }
  echo "$dir"
}

if [ ! -f "$prefix/.cmark-gfm" ]; then
  echo "setup: cross-building cmark-gfm for Windows"
  src=$(debian_source cmark-gfm)
  cmake_cross "$src" "$deps/build-cmark-gfm" -DCMARK_TESTS=OFF -DCMARK_SHARED=OFF -DCMARK_STATIC=ON
  touch "$prefix/.cmark-gfm"
fi

if [ ! -f "$prefix/.utf8proc" ]; then
  echo "setup: cross-building utf8proc for Windows"
  src=$(debian_source utf8proc)
  cmake_cross "$src" "$deps/build-utf8proc" -DBUILD_SHARED_LIBS=OFF -DUTF8PROC_ENABLE_TESTING=OFF
  touch "$prefix/.utf8proc"
fi

if [ ! -f "$prefix/.googletest" ]; then
  echo "setup: cross-building GoogleTest for Windows"
  cmake_cross /usr/src/googletest "$deps/build-googletest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  touch "$prefix/.googletest"
fi

if [ ! -f "$prefix/.cpp-httplib" ]; then
  echo "setup: taking the header-only cpp-httplib for Windows"
  src=$(debian_source cpp-httplib)
  mkdir -p "$prefix/include/httplib"
  cp "$src/httplib.h" "$prefix/include/httplib/httplib.h"
  touch "$prefix/.cpp-httplib"
fi
