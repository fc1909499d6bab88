# The program starts, says its first line, stops speech on F2 and closes cleanly.
scenario() {
  app_start
  expect_spoken '^Vanterlook\. NVDA connected'
  press F2
  expect_spoken '^\[cancel speech\]$'
  app_close
}
