# Closing the window writes session.json and the answer to the start-location
# question; the next start restores the session and asks nothing.
scenario() {
  app_start
  expect_spoken '^Vanterlook\. Demo neighborhood \(fictional\)\. '
  answer_start_question n
  app_close
  [ -s "$E2E_DATA/session.json" ] || e2e_fail "no session.json after closing"
  grep -q '"start_at_pc_location":false' "$E2E_DATA/preferences.json" || e2e_fail "the answer was not saved"

  # A heading is restored as stored, even beyond a full turn.
  sed -i 's/"heading":[^,]*,/"heading":725,/' "$E2E_DATA/session.json"
  : >"$E2E_SPEECH"
  app_start
  expect_spoken '^Vanterlook\. Demo neighborhood \(fictional\)\. '
  expect_text heading_edit "725" "heading not restored"
  # The question comes before the program takes keys: with C answered, it
  # would be open by now.
  press c
  expect_spoken '^Latitude '
  if xdotool search --onlyvisible --name '^Vanterlook starting location$' >/dev/null 2>&1; then
    e2e_fail "the start-location question was asked again"
  fi
  app_close
}
