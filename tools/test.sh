#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   format check, the layer check of src/LAYERS, the shape check of
#   tools/check-shape.sh (file lengths, platform #ifs, registered tests),
#   native tests, the same
#   tests with AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
#   tests under Wine and the
#   end-to-end scenarios of vanterlook.exe under Wine on a private Xvfb,
#   and the zip of tools/package.sh: its contents and its program under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.ccache}
# Paths relative to the checkout, so that a clone elsewhere hits the cache too.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

declare -a stage_names=() stage_seconds=()
stage() { # name command...
  local name=$1 start=$SECONDS
  shift
  echo "==> $name"
  "$@"
  stage_names+=("$name")
  stage_seconds+=($((SECONDS - start)))
}

summary() {
  echo "==> stage times"
  for i in "${!stage_names[@]}"; do
    printf '  %-28s %4d s\n' "${stage_names[$i]}" "${stage_seconds[$i]}"
  done
}

configure_and_build() { # build-dir cmake-args...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DVL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

native() {
  configure_and_build build/native
  ctest --test-dir build/native -j "$jobs" --output-on-failure
}

sanitizers() {
  configure_and_build build/native-asan -DVL_SANITIZE=ON -DVL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/native-asan -j "$jobs" --output-on-failure
}

# The JSON reader under libFuzzer for a bounded time, from our seed corpus;
# a crash, a sanitizer report or a failed round trip fails the stage.
fuzz() {
  local dir=build/fuzz log
  cmake -S tests/fuzz -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$jobs"
  rm -rf "$dir/corpus" && mkdir -p "$dir/corpus"
  log="$dir/fuzz.log"
  if ! "$dir/json_fuzz" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict=tests/fuzz/json.dict -artifact_prefix="$dir/" "$dir/corpus" tests/fuzz/corpus >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "test: the JSON fuzz target failed; the input is in $dir/ (crash-*)" >&2
    return 1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
}

xvfb_pid=
start_xvfb() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "test: Xvfb did not start" >&2
  return 1
}
stop_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  . "$root/tools/wine-env.sh"
  wineserver -k >/dev/null 2>&1 || true
}

windows() {
  configure_and_build build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DVL_NATIVE_BIN="$root/build/native/bin"
  start_xvfb
  trap stop_xvfb EXIT
  . "$root/tools/wine-env.sh"
  export VL_DESKTOP_KEEPER=$root/build/windows/test-support/desktop_keeper.exe
  vl_wine_prefix
  ctest --test-dir build/windows -j "$jobs" --output-on-failure
}

# Runs after windows(): the scenario helpers and the Xvfb are there.
package() {
  "$root/tools/package.sh"
  VL_TEST_SUPPORT="$root/build/windows/test-support" VL_NATIVE_BIN="$root/build/native/bin" \
    bash "$root/tests/e2e/package_test.sh"
}

stage "set-up" "$root/tools/setup.sh"
stage "format check" "$root/tools/format.sh" --check
stage "layer check" bash "$root/tools/check-layers.sh"
stage "shape check" bash "$root/tools/check-shape.sh"
stage "native build and tests" native
stage "sanitizer build and tests" sanitizers
stage "JSON fuzzing (60 s)" fuzz
stage "Windows build, Wine tests" windows
stage "Windows package" package
summary
