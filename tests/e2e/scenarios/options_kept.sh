# The options on the real program: Z opens them, Down goes to the signal
# wait, Increase steps it and saves it; after a restart the options show
# the new value (the start question is not asked again).
scenario() {
  app_start
  answer_start_question n
  expect_focus walk_button
  press z
  expect_spoken '^Map and driving options\. Choose a setting, then press Enter or Right to increase it, or Left to decrease it\. Escape returns to Explore\.$'
  expect_focus places_list
  press Down Right
  expect_spoken '^Simulated signal wait: 5 seconds$'
  grep -q '"signal_wait_seconds":5' "$E2E_DATA/driving_settings.json" ||
    e2e_fail "Increase did not save the wait: $(cat "$E2E_DATA/driving_settings.json" 2>&1)"
  app_close

  : >"$E2E_SPEECH"
  app_start
  expect_focus walk_button
  press z
  expect_focus places_list
  local rows=
  for _ in $(seq 30); do
    rows=$(probe list places_list || true)
    printf '%s\n' "$rows" | grep -qx 'Simulated signal wait: 5 seconds' && break
    sleep 0.1
  done
  printf '%s\n' "$rows" | grep -qx 'Simulated signal wait: 5 seconds' ||
    e2e_fail "after the restart the options show: $rows"
  press Down Right
  expect_spoken '^Simulated signal wait: 10 seconds$'
  app_close
}
