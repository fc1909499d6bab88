# Without the screen reader's library the program runs on: the transcript
# says so, F2 is consumed and the program closes cleanly.
scenario() {
  rm "$E2E_RUN/nvdaControllerClient.dll"
  app_start
  answer_start_question n
  expect_focus walk_button
  probe text transcript_edit | grep -q '^Vanterlook\. Demo neighborhood (fictional)\. NVDA controller DLL missing; announcements are still displayed\. ' ||
    e2e_fail "the transcript lacks the welcome"
  press F2
  expect_focus walk_button
  [ ! -s "$E2E_SPEECH" ] || e2e_fail "something was spoken"
  app_close
}
