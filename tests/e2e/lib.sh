# End-to-end scenario helpers: vanterlook.exe under Wine, driven with real key
# presses through xdotool, heard through the speech capture library.
#
# A scenario file defines `scenario` and uses:
#   app_start                     start the program with a fresh data folder
#   expect_spoken REGEX [SECONDS] wait until a spoken line matches (extended regex)
#   press KEY...                  real key presses (xdotool key names)
#   type_text TEXT                types text into the focused control
#   app_close                     Alt+F4, then expect exit code 0
#   e2e_skip REASON               ends the scenario as skipped (ctest: Skipped)
#   answer_start_question KEY     waits for the start-location question, presses KEY
#   probe ARGS...                 the window probe (window_probe.cpp) on the program
#   expect_focus CONTROL          the focused control, by its name in the control table
#   expect_text CONTROL TEXT WHAT waits until the control shows TEXT; else
#                                 fails with "WHAT: " and what it shows
#   expect_layout SCREEN          every control where that screen puts it
#   screenshot NAME               saves the program's window as build/NAME.png
#   fake_location_register        the test's own Windows location service in
#                                 the prefix, answering from
#                                 $VANTERLOOK_TEST_LOCATION ("LAT,LON" or
#                                 "denied"); removed again when the scenario ends
#   fake_browser_register         the test's own default browser for .html
#                                 files in the prefix: it appends each path it
#                                 is asked to open to $E2E_BROWSER_LOG
#   expect_browser_opens N        waits until the fake browser was asked to
#                                 open N pages in all
#   fake_services_start ARGS...   the fake services kit (fake-services, native)
#                                 with ARGS; sets $E2E_SERVICES_URL and logs
#                                 every request to $E2E_SERVICES_LOG
#   sound_device                  before app_start: gives the program a sound
#                                 device (ALSA's file device, through a HOME
#                                 of the scenario's own) recording all it
#                                 plays into $E2E_SOUND
#   sound_seconds                 prints how many seconds are recorded so far
#   sound_levels FROM TO          prints "left L right R", each channel's RMS
#                                 between FROM and TO seconds of the recording
# Variables: $E2E_DATA (the data folder), $E2E_SPEECH (the speech log),
# $E2E_REMOVE (paths outside the scenario's folder, removed when it ends).

e2e_fail() {
  echo "e2e: FAIL: $*" >&2
  exit 1
}

# The exit code ctest counts as skipped (SKIP_RETURN_CODE in CMakeLists.txt).
E2E_SKIPPED=77

e2e_skip() {
  echo "e2e: SKIP: $*" >&2
  exit "$E2E_SKIPPED"
}

e2e_free_display() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      echo "$n"
      return
    fi
  done
  e2e_fail "no free X display number"
}

e2e_setup() {
  local name=$1
  E2E_NAME=$name
  : "${VL_WINDOWS_BIN:=$vl_root/build/windows/bin}"
  : "${VL_TEST_SUPPORT:=$vl_root/build/windows/test-support}"
  mkdir -p "$vl_root/build/e2e"
  E2E_DIR=$(mktemp -d "$vl_root/build/e2e/$name.XXXXXX")
  E2E_RUN=$E2E_DIR/run
  E2E_DATA=$E2E_DIR/data
  E2E_SPEECH=$E2E_DIR/speech.log
  mkdir -p "$E2E_RUN" "$E2E_DATA"
  : >"$E2E_SPEECH"
  cp "$VL_WINDOWS_BIN/vanterlook.exe" "$VL_TEST_SUPPORT/nvdaControllerClient.dll" "$E2E_RUN/"
  E2E_XVFB_PID=
  if [ -z "${DISPLAY:-}" ]; then
    local d
    d=$(e2e_free_display)
    Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    E2E_XVFB_PID=$!
    export DISPLAY=":$d"
    for _ in $(seq 100); do
      xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi
  E2E_APP_PID=
  E2E_SERVICES_PID=
  E2E_REGISTERED=()
  E2E_REMOVE=()
  trap e2e_finish EXIT
}

e2e_finish() {
  local rc=$?
  if [ "$rc" -ne 0 ] && [ "$rc" -ne "$E2E_SKIPPED" ]; then
    mkdir -p "$vl_root/build/e2e-failures"
    local shot="$vl_root/build/e2e-failures/$E2E_NAME.png"
    import -window root "$shot" >/dev/null 2>&1 && echo "e2e: screenshot: $shot" >&2
    echo "e2e: spoken so far:" >&2
    sed 's/^/  | /' "$E2E_SPEECH" >&2 || true
    if [ -n "${E2E_SOUND:-}" ] && [ -f "$E2E_SOUND" ]; then
      echo "e2e: recorded sound (seconds, left RMS, right RMS):" >&2
      "$VL_NATIVE_BIN/wav-levels" --profile 0.25 "$E2E_SOUND" 2>&1 | sed 's/^/  | /' >&2 || true
    fi
  fi
  if [ -n "$E2E_APP_PID" ] && kill -0 "$E2E_APP_PID" 2>/dev/null; then
    kill "$E2E_APP_PID" 2>/dev/null || true
    wineserver -k >/dev/null 2>&1 || true
  fi
  [ -n "$E2E_SERVICES_PID" ] && { kill "$E2E_SERVICES_PID" 2>/dev/null || true; }
  local key
  for key in "${E2E_REGISTERED[@]}"; do
    wine reg delete "$key" /f >/dev/null 2>&1 || true
  done
  local path
  for path in "${E2E_REMOVE[@]}"; do
    rm -f "$path"
  done
  [ -n "$E2E_XVFB_PID" ] && { kill "$E2E_XVFB_PID" 2>/dev/null || true; }
  { [ "$rc" -eq 0 ] || [ "$rc" -eq "$E2E_SKIPPED" ]; } && rm -rf "$E2E_DIR"
  exit "$rc"
}

app_start() {
  HOME=${E2E_HOME:-$HOME} VANTERLOOK_DATA=$E2E_DATA VANTERLOOK_TEST_SPEECH_LOG=$E2E_SPEECH \
    wine "$E2E_RUN/vanterlook.exe" "$@" >"$E2E_DIR/wine.out" 2>&1 &
  E2E_APP_PID=$!
  local wid=
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --classname vanterlook.exe 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "vanterlook.exe ended before showing its window"
    sleep 0.1
  done
  [ -n "$wid" ] || e2e_fail "the main window did not appear"
  E2E_WINDOW=$wid
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
}

expect_spoken() {
  local pattern=$1 seconds=${2:-20}
  local tries=$((seconds * 10))
  for _ in $(seq "$tries"); do
    grep -qE -- "$pattern" "$E2E_SPEECH" && return 0
    sleep 0.1
  done
  e2e_fail "nothing spoken matched: $pattern"
}

press() {
  xdotool key --delay 80 "$@"
}

type_text() {
  xdotool type --delay 40 -- "$1"
}

app_close() {
  press alt+F4
  local rc
  for _ in $(seq 200); do
    kill -0 "$E2E_APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$E2E_APP_PID" 2>/dev/null && e2e_fail "vanterlook.exe did not end after Alt+F4"
  wait "$E2E_APP_PID" && rc=0 || rc=$?
  E2E_APP_PID=
  [ "$rc" -eq 0 ] || e2e_fail "vanterlook.exe exited with $rc"
}

answer_start_question() { # key...
  local wid=
  for _ in $(seq 200); do
    wid=$(xdotool search --onlyvisible --name '^Vanterlook starting location$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || e2e_fail "the start-location question did not appear"
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  press "$@"
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Vanterlook starting location$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  e2e_fail "the start-location question stayed open"
}

probe() {
  wine "$VL_TEST_SUPPORT/window_probe.exe" "$@" 2>/dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

expect_focus() {
  local want=$1 got=
  for _ in $(seq 50); do
    got=$(probe focus || true)
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  e2e_fail "focus is on $got, expected $want"
}

# Like the focus, a control's text is read by a program of its own, which
# may come too soon or not start: read again for a while before failing.
expect_text() {
  local got=
  for _ in $(seq 30); do
    got=$(probe text "$1" || true)
    [ "$got" = "$2" ] && return 0
    sleep 0.1
  done
  e2e_fail "$3: $got"
}

expect_layout() {
  local out
  for _ in $(seq 30); do
    out=$(probe layout "$1") && return 0
    sleep 0.1
  done
  e2e_fail "controls are not where the $1 screen puts them: $out"
}

screenshot() {
  import -window "$E2E_WINDOW" "$vl_root/build/$1.png" >/dev/null 2>&1 || e2e_fail "no screenshot"
}

fake_services_start() {
  local dir=$E2E_DIR/services
  mkdir -p "$dir"
  E2E_SERVICES_LOG=$dir/requests.log
  : >"$E2E_SERVICES_LOG"
  "$VL_NATIVE_BIN/fake-services" --port-file "$dir/port" --log "$E2E_SERVICES_LOG" --max-seconds 290 "$@" &
  E2E_SERVICES_PID=$!
  for _ in $(seq 100); do
    [ -s "$dir/port" ] && break
    sleep 0.1
  done
  [ -s "$dir/port" ] || e2e_fail "the fake services did not start"
  E2E_SERVICES_URL="http://127.0.0.1:$(cat "$dir/port")"
}

sound_device() {
  E2E_HOME=$E2E_DIR/home
  E2E_SOUND=$E2E_DIR/sound.wav
  mkdir -p "$E2E_HOME"
  # Wine's WASAPI opens ALSA's default device; this one plays into a file
  # and nowhere else.
  cat >"$E2E_HOME/.asoundrc" <<ASOUND
pcm.!default {
  type file
  slave.pcm "null"
  file "$E2E_SOUND"
  format "wav"
}
ASOUND
}

sound_seconds() {
  if [ -s "$E2E_SOUND" ]; then
    "$VL_NATIVE_BIN/wav-levels" "$E2E_SOUND" 2>/dev/null | awk '/^seconds/ { print $2; found = 1 } END { if (!found) print 0 }'
  else
    echo 0
  fi
}

sound_levels() {
  "$VL_NATIVE_BIN/wav-levels" "$E2E_SOUND" "$1" "$2"
}

# Waits until SECONDS more of sound are recorded, then prints the length.
record_for() {
  local from to
  from=$(sound_seconds)
  for _ in $(seq 300); do
    to=$(sound_seconds)
    awk -v a="$from" -v b="$to" -v s="$1" 'BEGIN { exit !(b - a >= s) }' && break
    sleep 0.05
  done
  echo "$to"
}

# expect_levels FROM TO CONDITION WHAT: CONDITION is awk on l and r (RMS).
expect_levels() {
  local levels
  levels=$(sound_levels "$1" "$2")
  echo "$levels" | awk "{ l = \$2; r = \$4; exit !($3) }" ||
    e2e_fail "$4 between $1 s and $2 s of the recording: $levels"
}

# The drive scenarios' start: every other service the drive asks reaches
# the fake, never the internet, and the walker stands at the south end of
# Station Road in the drive town.
drive_town_start() {
  export VANTERLOOK_DRIVING_ROUTER_URL=$E2E_SERVICES_URL/route/v1/driving
  export VANTERLOOK_SOUNDSCAPE_URL=$E2E_SERVICES_URL
  export VANTERLOOK_OVERPASS_URL=$E2E_SERVICES_URL/interpreter
  export VANTERLOOK_WEATHER_URL=$E2E_SERVICES_URL/forecast
  export VANTERLOOK_PHOTON_URL=$E2E_SERVICES_URL/api/
  printf '{"area":%s,"point":{"lat":51.997302,"lon":5.0},"heading":0.0,"step":2,"turn":15.0}' \
    "$(cat "$vl_root/tests/scripts/fixtures/drive_town.json")" >"$E2E_DATA/session.json"
  echo '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"
}

# Wine has no location service: the runtime class Windows.Devices.Geolocation.Geolocator
# is registered as our fake_geolocation.dll for the length of the scenario.
fake_location_register() {
  local key='HKLM\Software\Microsoft\WindowsRuntime\ActivatableClassId\Windows.Devices.Geolocation.Geolocator'
  local dll
  dll=$(winepath -w "$VL_TEST_SUPPORT/fake_geolocation.dll") || e2e_fail "winepath failed with $?"
  E2E_REGISTERED+=("$key")
  wine reg add "$key" /v DllPath /t REG_SZ /d "$dll" /f >/dev/null 2>&1 || e2e_fail "cannot register the fake location class"
  wine reg add "$key" /v ActivationType /t REG_DWORD /d 0 /f >/dev/null 2>&1 || e2e_fail "cannot register the fake location class"
}

# The prefix has no browser for .html files: ours takes them for the length
# of the scenario.
fake_browser_register() {
  local classes='HKCR' exe
  exe=$(winepath -w "$VL_TEST_SUPPORT/fake_browser.exe") || e2e_fail "winepath failed with $?"
  E2E_BROWSER_LOG=$E2E_DIR/browser.log
  : >"$E2E_BROWSER_LOG"
  export VANTERLOOK_TEST_BROWSER_LOG
  VANTERLOOK_TEST_BROWSER_LOG=$(winepath -w "$E2E_BROWSER_LOG") || e2e_fail "winepath failed with $?"
  E2E_REGISTERED+=("$classes\\.html" "$classes\\VanterlookTestPage")
  wine reg add "$classes\\.html" /ve /t REG_SZ /d VanterlookTestPage /f >/dev/null 2>&1 &&
    wine reg add "$classes\\VanterlookTestPage\\shell\\open\\command" /ve /t REG_SZ /d "\"$exe\" \"%1\"" /f >/dev/null 2>&1 ||
    e2e_fail "cannot register the fake browser"
}

expect_browser_opens() {
  for _ in $(seq 100); do
    [ "$(wc -l <"$E2E_BROWSER_LOG")" -ge "$1" ] && return 0
    sleep 0.1
  done
  e2e_fail "the browser was asked to open $(wc -l <"$E2E_BROWSER_LOG") pages, expected $1"
}
