# Two starts on one data folder: the second copy says in one sentence that
# Vanterlook is already running, brings the first one's window to the front
# and ends, touching nothing in the data folder; the first keeps running
# and answers keys. So it goes however the second start spells the folder.
# (Wine makes no junction and no Windows symbolic link; a Unix link is
# what its programs see as a link.)

scenario() {
  # The folder beside the program, so that the program's own short name
  # spells it too.
  E2E_DATA=$E2E_RUN/data
  mkdir -p "$E2E_DATA"
  # Made before the first start: Wine tells a folder's volume by the drive
  # that reaches it deepest, which a new drive letter changes.
  local drive long short
  drive=$(free_drive_letter) || e2e_fail "no free drive letter"
  ln -s "$(dirname "$E2E_DIR")" "$WINEPREFIX/dosdevices/$drive:"
  E2E_REMOVE+=("$WINEPREFIX/dosdevices/$drive:")
  # The folder through that letter, which Wine gives the first start's Unix
  # spelling too.
  long=$(winepath -w "$E2E_DATA") || e2e_fail "winepath failed with $?"
  short=$(winepath -s "$long") || e2e_fail "winepath failed with $?"
  [ "$short" != "$long" ] || e2e_fail "the folder has no short name apart: $long"
  ln -s "$E2E_DATA" "$E2E_DIR/link"

  app_start
  answer_start_question n
  expect_focus walk_button
  expect_spoken '^Vanterlook\.'

  # Each row: how the second start is made, then the data folder it names
  # (nothing: the folder beside the program).
  local -a rows=(
    "plain|$E2E_DATA"
    "short name|$short"
    "link|$E2E_DIR/link"
    "long path prefix|\\\\?\\$long"
    "another drive letter|Z:${E2E_DATA//\//\\}"
    "trailing dot|$long."
    "trailing space|$long "
    "program by its short name|"
  )
  local row
  for row in "${rows[@]}"; do
    second_start_hands_over "${row%%|*}" "${row#*|}"
  done

  # The first copy still answers.
  xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || xdotool windowfocus "$E2E_WINDOW" 2>/dev/null || true
  : >"$E2E_SPEECH"
  press c
  expect_spoken '^Latitude '

  kill "$E2E_NOTEPAD" 2>/dev/null || true
  app_close
}

# second_start_hands_over WHAT FOLDER: another program's window in the
# front, a second start naming FOLDER is refused and brings the first
# window to the front.
second_start_hands_over() {
  local what=$1 folder=$2
  echo "e2e: second start, $what: ${folder:-beside the program}"
  listing_of "$E2E_DATA" >"$E2E_DIR/listing.before"
  front_notepad
  local before
  before=$(probe foreground || true)

  local second_log=$E2E_DIR/second_speech.log
  : >"$second_log"
  local second
  if [ -n "$folder" ]; then
    VANTERLOOK_DATA=$folder VANTERLOOK_TEST_SPEECH_LOG=$second_log \
      wine "$E2E_RUN/vanterlook.exe" >"$E2E_DIR/wine2.out" 2>&1 &
    second=$!
  else
    local exe
    exe=$(winepath -s "$(winepath -w "$E2E_RUN/vanterlook.exe")") || e2e_fail "winepath failed with $?"
    [[ "$exe" == *VANTERLOOK.EXE ]] && e2e_fail "the program has no short name apart: $exe"
    env -u VANTERLOOK_DATA VANTERLOOK_TEST_SPEECH_LOG="$second_log" \
      wine "$exe" >"$E2E_DIR/wine2.out" 2>&1 &
    second=$!
  fi
  for _ in $(seq 300); do
    kill -0 "$second" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$second" 2>/dev/null && e2e_fail "$what: the second copy did not end"
  local rc=0
  wait "$second" || rc=$?
  [ "$rc" -eq 0 ] || e2e_fail "$what: the second copy exited with $rc"
  [ "$(cat "$second_log")" = "Vanterlook is already running with this data folder, so its window is brought to the front." ] ||
    e2e_fail "$what: the second copy said: $(cat "$second_log")"
  kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "$what: the first copy ended"
  [ "$(xdotool search --onlyvisible --classname vanterlook.exe 2>/dev/null | wc -l)" -eq 1 ] ||
    e2e_fail "$what: the second copy showed a window"
  local after=
  for _ in $(seq 30); do
    after=$(probe foreground || true)
    [ "$after" = main_window ] && break
    sleep 0.1
  done
  [ "$after" = main_window ] || e2e_fail "$what: the first window is not in the front (before: $before, after: $after)"
  listing_of "$E2E_DATA" | diff "$E2E_DIR/listing.before" - >&2 || e2e_fail "$what: the second copy changed the data folder"
}

# Another program's window takes the foreground; one notepad serves every start.
front_notepad() {
  if [ -z "${E2E_NOTEPAD:-}" ] || ! kill -0 "$E2E_NOTEPAD" 2>/dev/null; then
    wine notepad >/dev/null 2>&1 &
    E2E_NOTEPAD=$!
  fi
  local pad=
  for _ in $(seq 100); do
    pad=$(xdotool search --onlyvisible --classname notepad.exe 2>/dev/null | head -n 1 || true)
    [ -n "$pad" ] && break
    sleep 0.1
  done
  [ -n "$pad" ] && { xdotool windowfocus --sync "$pad" 2>/dev/null || xdotool windowfocus "$pad" 2>/dev/null || true; }
}

# A drive letter the prefix does not use.
free_drive_letter() {
  local letter
  for letter in m n o p q r s t u v w x y; do
    [ -e "$WINEPREFIX/dosdevices/$letter:" ] || [ -L "$WINEPREFIX/dosdevices/$letter:" ] || {
      echo "$letter"
      return 0
    }
  done
  return 1
}

# Each file with its size and time.
listing_of() {
  find "$1" -maxdepth 1 -type f -printf '%f %s %T@\n' | sort
}
