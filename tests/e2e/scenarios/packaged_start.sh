# The folder unpacked from the zip of tools/package.sh (package_test.sh sets
# $VL_WINDOWS_BIN to it), as a user has it: the program starts, asks where
# to start, describes the position on Space, shows the user's guide on F1
# with every relative link naming a file of the folder, and ends cleanly.
scenario() {
  cp "$VL_WINDOWS_BIN"/* "$E2E_RUN/"
  fake_browser_register
  app_start
  expect_spoken '^Vanterlook\. Demo neighborhood \(fictional\)\. '
  answer_start_question n
  expect_focus walk_button
  : >"$E2E_SPEECH"
  press space
  expect_spoken 'Third Avenue'

  press F1
  expect_browser_opens 1
  local page=$E2E_DATA/README.html href file
  grep -qF '<h2>Start here</h2>' "$page" || e2e_fail "F1 does not show the user's guide: $(grep -m 3 '<h[12]>' "$page")"
  grep -qF '<a href="">' "$page" && e2e_fail "the guide has a link the page had to empty"
  while read -r href; do
    case $href in
      http:* | https:* | mailto:* | '#'*) continue ;;
    esac
    file=${href%%[#?]*}
    [ -f "$VL_WINDOWS_BIN/$file" ] || e2e_fail "the guide links to $href, which is not in the zip"
  done < <(grep -o '<a href="[^"]*"' "$page" | sed 's/^<a href="//; s/"$//')
  app_close
}
