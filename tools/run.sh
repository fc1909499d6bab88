#!/usr/bin/env bash
# Sets up the machine, builds vanterlook.exe and starts it under Wine on the
# offline demo neighbourhood. Every line the program speaks is echoed here,
# as a screen-reader user would hear it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/tools/setup.sh"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build build/windows -j "$(nproc)" --target vanterlook nvda_speech_capture

# The run folder holds the program with the speech capture library beside it;
# what a user installs never contains that library.
run=$root/build/run
mkdir -p "$run/data"
cp build/windows/bin/vanterlook.exe build/windows/test-support/nvdaControllerClient.dll "$run/"
cp README.md "$run/"
speech=$run/speech.log
: >"$speech"

. "$root/tools/wine-env.sh"
vl_wine_prefix
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  echo "No display: running on a virtual one (:$n). Press Ctrl+C to stop."
fi
tail -n +1 -f "$speech" | sed -u 's/^/spoken: /' &
tail_pid=$!
cleanup() {
  kill "$tail_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
VANTERLOOK_TEST_SPEECH_LOG=$speech wine "$run/vanterlook.exe"
sleep 0.3
