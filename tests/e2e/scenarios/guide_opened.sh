# F1 on the real program: the guide beside the program is rendered into
# README.html in the data folder and handed to the shell, which opens it in
# the test's browser; its links resolve against the program's folder. With
# README.md gone, the next F1 gives the built-in guide.
scenario() {
  fake_browser_register
  printf '# Our town guide\n\nSee [the notes](notes.md).\n' >"$E2E_RUN/README.md"
  app_start
  answer_start_question n
  expect_focus walk_button
  press F1
  expect_browser_opens 1
  local opened
  opened=$(head -n 1 "$E2E_BROWSER_LOG")
  [ "$(winepath -u "$opened" 2>/dev/null)" -ef "$E2E_DATA/README.html" ] ||
    e2e_fail "F1 opened $opened, not README.html in the data folder"
  local page=$E2E_DATA/README.html run_url
  run_url="file:///$(winepath -w "$E2E_RUN" | tr '\\' /)/"
  grep -qF "<base href=\"$run_url\">" "$page" || e2e_fail "the page's base is not $run_url: $(grep -o '<base[^>]*>' "$page")"
  grep -qF '<h1>Our town guide</h1>' "$page" || e2e_fail "the page does not show README.md"
  grep -qF '<a href="notes.md">the notes</a>' "$page" || e2e_fail "the link is not in the page"

  rm "$E2E_RUN/README.md"
  press F1
  expect_browser_opens 2
  grep -qF '<h1>Vanterlook</h1>' "$page" || e2e_fail "without README.md the page is not the built-in guide"
  grep -qF 'Our town guide' "$page" && e2e_fail "the deleted README.md is still shown"
  app_close
}
