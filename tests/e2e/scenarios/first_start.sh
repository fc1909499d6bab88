# A first start with no files: the demo, the welcome, then the start-location
# question; answering it gives the keyboard back to the Virtual walk button.
scenario() {
  app_start
  expect_spoken '^Vanterlook\. Demo neighborhood \(fictional\)\. NVDA connected\. Explore with the top-row actions, or press Escape for virtual walking\. F1 opens the README in your browser\. .+$'
  answer_start_question n
  expect_focus walk_button
  expect_layout explore
  screenshot explore-screen
  [ "$(wc -l <"$E2E_SPEECH")" -eq 1 ] || e2e_fail "more than the welcome was spoken"
  press F2
  expect_spoken '^\[cancel speech\]$'
  app_close

  # Enter that answers the question (Yes, its default) acts only on it: the
  # walk view does not take it as its own Enter (every place).
  rm -f "$E2E_DATA/preferences.json"
  : >"$E2E_SPEECH"
  app_start
  expect_spoken '^Vanterlook\. Demo neighborhood \(fictional\)\. '
  answer_start_question Return
  expect_spoken '^Could not reach the Windows location service; allow location in Windows Settings > Privacy & security > Location'
  # C answered after the Enter: whatever the Enter did is spoken by then.
  press c
  expect_spoken '^Latitude '
  grep -q '^All POIs' "$E2E_SPEECH" && e2e_fail "the Enter that answered the question also listed every place"
  grep -q '"start_at_pc_location":true' "$E2E_DATA/preferences.json" || e2e_fail "Enter did not answer Yes"
  app_close
}
