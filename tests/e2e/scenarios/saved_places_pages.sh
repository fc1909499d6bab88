# A saved-places list of twelve rows on the real list box: Down on the last
# row of the first page turns to the second page, Up on its first row comes
# back with the last row of the first page selected.
scenario() {
  local places="" i
  for i in $(seq 1 12); do
    places="$places${places:+,}{\"name\":\"Saved $i\",\"point\":{\"lat\":47.6$i,\"lon\":-122.33}}"
  done
  printf '[%s]' "$places" >"$E2E_DATA/bookmarks.json"
  printf '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"

  app_start
  expect_spoken '^Vanterlook\.'
  expect_focus walk_button
  # Saved (J) is the tab stop before the Virtual walk button.
  press shift+Tab
  expect_focus saved
  press space
  expect_spoken '^12 saved places\. Up and Down browse across pages; Enter jumps; Ctrl\+Enter routes\. B saves your current position\.$'
  expect_focus places_list
  expect_text list_label 'Saved places: 1–10 of 12, page 1 of 2' "list label"
  expect_list_selection 0 'Saved 1'

  # Down inside the page moves the list box's own selection.
  press Down Down Down Down Down Down Down Down Down
  expect_list_selection 9 'Saved 10'
  grep -q '^Page ' "$E2E_SPEECH" && e2e_fail "a page turned inside the page"

  press Down
  expect_spoken '^Page 2 of 2\. 11 to 12 of 12\.$'
  expect_text list_label 'Saved places: 11–12 of 12, page 2 of 2' "list label"
  expect_list_selection 0 'Saved 11'

  # Down on the last row of the last page stays where it is.
  press Down Down
  expect_list_selection 1 'Saved 12'

  press Up Up
  expect_spoken '^Page 1 of 2\. 1 to 10 of 12\.$'
  expect_text list_label 'Saved places: 1–10 of 12, page 1 of 2' "list label"
  expect_list_selection 9 'Saved 10'
  expect_focus places_list
  app_close
}

# The selected row's index and text.
expect_list_selection() {
  local index=$1 text=$2 out=
  for _ in $(seq 30); do
    out=$(probe list places_list || true)
    if [ "$(head -n 1 <<<"$out")" = "$index" ] && [ "$(sed -n "$((index + 2))p" <<<"$out")" = "$text" ]; then
      return 0
    fi
    sleep 0.1
  done
  e2e_fail "selection is not row $index ($text): $(tr '\n' '|' <<<"$out")"
}
