# B in the program: the map's file is saved away from the keys and the
# sentence follows it; a bookmark made just before closing the window is
# still kept, with its map: the one copy the first B kept, which it points at.
scenario() {
  printf '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"
  app_start
  expect_spoken '^Vanterlook\.'
  expect_focus walk_button

  press b
  expect_spoken '^Bookmark and its neighborhood saved for offline use: Corner of Third Avenue and Park Street\. Press J to browse bookmarks\.$'
  [ "$(grep -o '"name"' "$E2E_DATA/bookmarks.json" | wc -l)" -eq 1 ] ||
    e2e_fail "bookmarks.json does not hold one place: $(head -c 300 "$E2E_DATA/bookmarks.json")"
  [ "$(ls "$E2E_DATA"/area_v9_*.json | wc -l)" -eq 1 ] || e2e_fail "no area file beside the bookmark"

  # Another position, B and at once Alt+F4: the save in progress is finished.
  press Up
  press b
  app_close
  [ "$(grep -o '"name"' "$E2E_DATA/bookmarks.json" | wc -l)" -eq 2 ] ||
    e2e_fail "the last bookmark was lost at exit: $(head -c 300 "$E2E_DATA/bookmarks.json")"
  [ "$(ls "$E2E_DATA"/area_v9_*.json | wc -l)" -eq 1 ] || e2e_fail "B kept a second copy of the same map"
  local pointed
  pointed=$(grep -o '"area_file":"[^"]*"' "$E2E_DATA/bookmarks.json" | cut -d'"' -f4)
  [ -n "$pointed" ] && [ -f "$E2E_DATA/$pointed" ] ||
    e2e_fail "the last bookmark does not point at the kept map: $(head -c 400 "$E2E_DATA/bookmarks.json")"
  local left
  left=$(find "$E2E_DATA" -name '*.tmp' | head -n 5)
  [ -z "$left" ] || e2e_fail "a temporary is left: $left"
}
