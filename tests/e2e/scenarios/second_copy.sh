# Two starts on one data folder: the second copy says in one sentence that
# Vanterlook is already running, brings the first one's window to the front
# and ends, touching nothing in the data folder; the first keeps running
# and answers keys.

scenario() {
  app_start
  answer_start_question n
  expect_focus walk_button
  expect_spoken '^Vanterlook\.'
  listing_of "$E2E_DATA" >"$E2E_DIR/listing.before"

  # Another program's window takes the foreground first.
  wine notepad >/dev/null 2>&1 &
  local notepad=$!
  local pad=
  for _ in $(seq 100); do
    pad=$(xdotool search --onlyvisible --classname notepad.exe 2>/dev/null | head -n 1 || true)
    [ -n "$pad" ] && break
    sleep 0.1
  done
  [ -n "$pad" ] && { xdotool windowfocus --sync "$pad" 2>/dev/null || xdotool windowfocus "$pad" 2>/dev/null || true; }
  local before
  before=$(probe foreground || true)
  echo "e2e: in the front before the second start: $before"

  local second_log=$E2E_DIR/second_speech.log
  : >"$second_log"
  VANTERLOOK_DATA=$E2E_DATA VANTERLOOK_TEST_SPEECH_LOG=$second_log \
    wine "$E2E_RUN/vanterlook.exe" >"$E2E_DIR/wine2.out" 2>&1 &
  local second=$!
  for _ in $(seq 300); do
    kill -0 "$second" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$second" 2>/dev/null && e2e_fail "the second copy did not end"
  local rc=0
  wait "$second" || rc=$?
  [ "$rc" -eq 0 ] || e2e_fail "the second copy exited with $rc"
  [ "$(cat "$second_log")" = "Vanterlook is already running with this data folder, so its window is brought to the front." ] ||
    e2e_fail "the second copy said: $(cat "$second_log")"
  kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the first copy ended"
  [ "$(xdotool search --onlyvisible --classname vanterlook.exe 2>/dev/null | wc -l)" -eq 1 ] ||
    e2e_fail "the second copy showed a window"
  local after=
  for _ in $(seq 30); do
    after=$(probe foreground || true)
    [ "$after" = main_window ] && break
    sleep 0.1
  done
  [ "$after" = main_window ] || e2e_fail "the first window is not in the front (before: $before, after: $after)"
  listing_of "$E2E_DATA" | diff "$E2E_DIR/listing.before" - >&2 || e2e_fail "the second copy changed the data folder"
  kill "$notepad" 2>/dev/null || true

  # The first copy still answers.
  xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || xdotool windowfocus "$E2E_WINDOW" 2>/dev/null || true
  : >"$E2E_SPEECH"
  press c
  expect_spoken '^Latitude '

  app_close
}

# Each file with its size and time.
listing_of() {
  find "$1" -maxdepth 1 -type f -printf '%f %s %T@\n' | sort
}
