#!/usr/bin/env bash
# Sets up the machine, builds vanterlook.exe and starts it under Wine on the
# offline demo neighbourhood. Every line the program speaks is echoed here,
# as a screen-reader user would hear it. Without a display the program runs
# on a virtual one and the keys pressed in this terminal go to it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/tools/setup.sh"
cmake -S . -B build/windows -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build build/windows -j "$(nproc)" --target vanterlook nvda_speech_capture

# The run folder holds the program with the speech capture library beside it;
# what a user installs never contains that library. Beside them the user's
# guide as README.md (the page F1 opens) and its companions, as the package
# has them. Copies keep their times, so an unchanged file is not touched.
run=${VL_RUN_DIR:-$root/build/run}
mkdir -p "$run/data"
cp -p build/windows/bin/vanterlook.exe build/windows/test-support/nvdaControllerClient.dll "$run/"
cp -p assets/user_guide.md "$run/README.md"
cp -p assets/services_privacy_build.md assets/audio_model.md assets/cabin_recording.md "$run/"
speech=$run/speech.log
: >"$speech"
screenshot=$root/build/run-screenshot.png

. "$root/tools/wine-env.sh"
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  echo "No display: running on a virtual one (:$n)."
fi
# After the display: Wine's own programs that this starts take it.
vl_wine_prefix
# The speech stand-in also reads out each question box, with its keys, and
# the button that answered it.
tail -n +1 -f --pid=$$ "$speech" |
  sed -u -e 's/^\[question\] /question: /;t' -e 's/^\[answer\] /answered: /;t' -e 's/^/spoken: /' &
tail_pid=$!
app_pid=
saved_stty=
cleanup() {
  [ -n "$saved_stty" ] && stty "$saved_stty" 2>/dev/null
  saved_stty=
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wineserver -k >/dev/null 2>&1 || true
  fi
  kill "$tail_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if [ -z "$xvfb_pid" ] || [ ! -t 0 ]; then
  # A display of its own takes the keys itself.
  VANTERLOOK_TEST_SPEECH_LOG=$speech VANTERLOOK_TEST_QUESTION_LOG=$speech wine "$run/vanterlook.exe"
  sleep 0.3
  exit 0
fi

. "$root/tools/terminal-keys.sh"
VANTERLOOK_TEST_SPEECH_LOG=$speech VANTERLOOK_TEST_QUESTION_LOG=$speech wine "$run/vanterlook.exe" >"$run/wine.log" 2>&1 &
app_pid=$!
main_window=
for _ in $(seq 600); do
  main_window=$(xdotool search --onlyvisible --name '^Vanterlook — virtual exploration$' 2>/dev/null | head -n 1 || true)
  [ -n "$main_window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$main_window" ]; then
  echo "Vanterlook did not open its window; see $run/wine.log." >&2
  exit 1
fi

# Keys one at a time, nothing echoed, Ctrl+C read as a key; output keeps its
# line ends. bash's `read` turns signal keys back on while it waits, so their
# characters are unset too. Restored on every way out (cleanup).
saved_stty=$(stty -g)
trap 'exit 130' TERM HUP
stty -echo -icanon -isig -ixon -icrnl intr undef quit undef susp undef lnext undef discard undef min 1 time 0
echo "Keys go to Vanterlook; Ctrl+C quits; F12 saves a screenshot to build/run-screenshot.png"
vl_key_legend
status=0
forward_terminal_keys "$app_pid" "$main_window" "$screenshot" || status=$?
stty "$saved_stty"
saved_stty=
if [ "$status" -eq 10 ]; then
  # Closed as Alt+F4 closes it, so the session is saved as on a normal exit.
  echo "Closing Vanterlook." || true
  xdotool windowfocus --sync "$main_window" 2>/dev/null || true
  xdotool key alt+F4 2>/dev/null || true
  for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
fi
rc=0
if kill -0 "$app_pid" 2>/dev/null; then
  echo "Vanterlook did not close; stopping it." >&2
  rc=1
else
  wait "$app_pid" || rc=$?
  app_pid=
fi
sleep 0.3
exit "$rc"
