# Keys reach the program's own routing before dialog navigation: arrows on the
# Virtual walk button stay there, Tab navigates, a button opens the options
# screen with its announcement, Escape returns to Explore, Tab leaves the
# transcript.
scenario() {
  app_start
  expect_spoken '^Vanterlook\.'
  answer_start_question n
  expect_focus walk_button

  press Up Down Left Right
  expect_focus walk_button
  # Held down, the key repeats; the repeats are discarded, never navigation.
  xdotool keydown Down
  sleep 1
  xdotool keyup Down
  expect_focus walk_button
  expect_layout explore

  press Tab
  expect_focus heading_edit
  press Tab Tab Tab Tab Tab Tab
  expect_focus options
  press space
  expect_spoken '^Map and driving options\. Choose a setting, then press Enter or Right to increase it, or Left to decrease it\. Escape returns to Explore\.$'
  expect_focus places_list
  expect_layout options
  expect_text title_label "Map and driving options" "wrong title"

  press Escape
  expect_layout explore
  expect_focus walk_button
  expect_text title_label "Explore" "wrong title"

  press Tab Tab Tab Tab Tab Tab Tab Tab Tab
  expect_focus transcript_edit
  press Tab
  expect_focus my_location
  press shift+Tab
  expect_focus transcript_edit
  press shift+Tab
  expect_focus weather
  app_close
}
