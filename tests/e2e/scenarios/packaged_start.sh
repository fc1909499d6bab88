# The program from the zip of tools/package.sh (package_test.sh sets
# $VL_WINDOWS_BIN to it): it starts, asks where to start, describes the
# position on Space and ends cleanly.
scenario() {
  app_start
  expect_spoken '^Vanterlook\. Demo neighborhood \(fictional\)\. '
  answer_start_question n
  expect_focus walk_button
  : >"$E2E_SPEECH"
  press space
  expect_spoken 'Third Avenue'
  app_close
}
