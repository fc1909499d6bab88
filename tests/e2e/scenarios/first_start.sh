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
}
