#!/usr/bin/env bash
# Sets up the machine, builds vanterlook.exe and starts it under Wine on the
# offline demo neighbourhood. Every line the program speaks is echoed here,
# and what a screen reader reads of the controls: each control the focus
# reaches, an edit's text then, a list's row as the selection moves.
# Without a display, or with --display, the program runs on a virtual
# display and the keys pressed in this terminal go to it.
#
#   tools/run.sh [--display :N]     (or VL_RUN_DISPLAY=:N)
#       :N: the X display to run on, started as a virtual one unless a
#       server already answers there; keys are forwarded either way.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
chosen_display=${VL_RUN_DISPLAY:-}
while [ $# -gt 0 ]; do
  case "$1" in
    --display) chosen_display=${2:-}; shift 2 || shift ;;
    --display=*) chosen_display=${1#--display=}; shift ;;
    *) echo "usage: tools/run.sh [--display :N]" >&2; exit 2 ;;
  esac
done
if [ -n "$chosen_display" ]; then
  chosen_display=:${chosen_display#:}
  [[ "$chosen_display" =~ ^:[0-9]+$ ]] || { echo "run: --display takes a display number such as :95" >&2; exit 2; }
fi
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

# A Wine prefix of its own, so that ending Wine at the end ends only what
# this run started; it needs no desktop keeper.
export VL_WINEPREFIX=${VL_WINEPREFIX:-$root/build/wineprefix-run}
unset VL_DESKTOP_KEEPER
. "$root/tools/wine-env.sh"
# The virtual display and Wine run in sessions of their own: closing the
# terminal hangs up only this script and the key forwarder, which then
# close Vanterlook as Ctrl+C does.
xvfb_pid=
forward=
if [ -n "$chosen_display" ] || [ -z "${DISPLAY:-}" ]; then
  forward=1
  n=${chosen_display#:}
  if [ -z "$n" ]; then
    for n in $(seq 90 140); do
      if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
    done
  fi
  export DISPLAY=":$n"
  if ! xdpyinfo >/dev/null 2>&1; then
    setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
    if [ -z "$chosen_display" ]; then
      echo "No display: running on a virtual one (:$n)."
    else
      echo "Running on a virtual display (:$n)."
    fi
  else
    echo "Running on the display :$n."
  fi
fi
# After the display: Wine's own programs that this starts take it.
setsid -w bash -c '. "$1/tools/wine-env.sh" && vl_wine_prefix' vl "$root" </dev/null
# The speech stand-in also reads out each question box, with its keys, and
# the button that answered it, and follows the focus as a screen reader does.
tail -n +1 -f --pid=$$ "$speech" |
  sed -u -e 's/^\[question\] /question: /;t' -e 's/^\[answer\] /answered: /;t' -e 's/^\[focus\] /focus: /;t' \
    -e 's/^\[text\] /text: /;t' -e 's/^\[row\] /row: /;t' -e 's/^/spoken: /' &
tail_pid=$!
app_pid=
saved_stty=
cleanup() {
  [ -n "$saved_stty" ] && stty "$saved_stty" 2>/dev/null
  saved_stty=
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  # Whatever of Wine still runs for this prefix: the server and its services.
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  kill "$tail_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  return 0
}
trap cleanup EXIT
export VANTERLOOK_TEST_SPEECH_LOG=$speech VANTERLOOK_TEST_QUESTION_LOG=$speech VANTERLOOK_TEST_FOCUS_LOG=$speech

if [ -z "$forward" ] || [ ! -t 0 ]; then
  # A display of its own takes the keys itself.
  wine "$run/vanterlook.exe"
  sleep 0.3
  exit 0
fi

setsid wine "$run/vanterlook.exe" </dev/null >"$run/wine.log" 2>&1 &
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
# line ends. Restored on every way out (cleanup).
saved_stty=$(stty -g)
stty -echo -icanon -isig -ixon -icrnl intr undef quit undef susp undef lnext undef discard undef min 1 time 0
echo "Keys go to Vanterlook; Ctrl+C quits; F12 saves a screenshot to build/run-screenshot.png"
perl "$root/tools/terminal-keys.pl" legend
# From here on the terminal may go away: output to it may fail, and a
# hang-up or a stop quits as Ctrl+C does.
set +e
exec 3<&0
perl "$root/tools/terminal-keys.pl" send "$app_pid" "$main_window" "$screenshot" <&3 &
forwarder=$!
trap 'kill -TERM "$forwarder" 2>/dev/null' HUP TERM INT
trap '' PIPE
while :; do
  wait "$forwarder"
  status=$?
  kill -0 "$forwarder" 2>/dev/null || break
done
exec 3<&-
stty "$saved_stty" 2>/dev/null
saved_stty=
if [ "$status" -eq 10 ]; then
  # Closed as Alt+F4 closes it, so the session is saved as on a normal exit.
  echo "Closing Vanterlook." 2>/dev/null
  timeout 5 xdotool windowfocus --sync "$main_window" 2>/dev/null
  xdotool key alt+F4 2>/dev/null
  for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
fi
rc=0
if kill -0 "$app_pid" 2>/dev/null; then
  echo "Vanterlook did not close; stopping it." >&2 2>/dev/null
  rc=1
else
  wait "$app_pid"
  rc=$?
  app_pid=
fi
sleep 0.3
exit "$rc"
