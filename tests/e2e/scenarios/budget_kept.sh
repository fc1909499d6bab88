# The data folder's budget on the real program: stepping the row removes
# nothing and stops at 250 MB; leaving the options removes what can be
# downloaded again, the oldest first, keeps what the saved place opens (its
# map of an earlier version too) and says in one sentence what went.

scenario() {
  printf '[{"name":"Home","point":{"lat":47.6,"lon":-122.33}}]' >"$E2E_DATA/bookmarks.json"
  printf '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"
  sized area_v9_47.60000_-122.33000.json 90 300
  sized area_v8_47.60000_-122.33000.json 50 290
  sized soundscape_tile_16_10_20.json 30 250
  sized area_v9_cover_47.70000_-122.30000.json 100 200
  sized area_v9_cover_47.71000_-122.30000.json 40 100

  app_start
  expect_spoken '^Vanterlook\.'
  expect_focus walk_button
  press z
  expect_focus places_list
  press Down Down Down Down Down Down Down Down Down Down
  expect_spoken "^Page 2 of 2\\."
  press Left
  expect_spoken '^Data folder budget: 500 MB$'
  press Left
  expect_spoken '^Data folder budget: 250 MB$'
  : >"$E2E_SPEECH"
  press Left
  expect_spoken '^Data folder budget: 250 MB$'
  [ "$(ls "$E2E_DATA" | grep -c '^area_\|^soundscape_')" -eq 5 ] || e2e_fail "stepping removed: $(ls "$E2E_DATA")"

  press Escape
  expect_spoken '^1 map and 1 other download, 130 MB, were removed to keep within the data folder budget of 250 MB\.$'
  local name
  for name in area_v9_cover_47.70000_-122.30000.json soundscape_tile_16_10_20.json; do
    [ ! -e "$E2E_DATA/$name" ] || e2e_fail "$name was kept"
  done
  for name in area_v9_47.60000_-122.33000.json area_v8_47.60000_-122.33000.json \
    area_v9_cover_47.71000_-122.30000.json bookmarks.json; do
    [ -e "$E2E_DATA/$name" ] || e2e_fail "$name was removed"
  done
  grep -q '"data_budget_mb":250' "$E2E_DATA/driving_settings.json" ||
    e2e_fail "the budget was not saved: $(cat "$E2E_DATA/driving_settings.json" 2>&1)"
  app_close
}

# NAME MB HOURS: a sparse file of that size, last written that long ago.
sized() {
  truncate -s "$2M" "$E2E_DATA/$1"
  touch -d "-$3 hours" "$E2E_DATA/$1"
}
