# B while another program (a backup tool, say) holds the saved-places file
# open without letting it be replaced: the save is tried again for a moment,
# then the sentence says that another program is using the file, the list
# keeps its bytes and the bookmark's map is not left behind. Once the file
# is let go, B saves.

scenario() {
  printf '[{"name":"Home","point":{"lat":47.6,"lon":-122.33}}]' >"$E2E_DATA/bookmarks.json"
  printf '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"
  cp "$E2E_DATA/bookmarks.json" "$E2E_DIR/bookmarks.before"

  app_start
  expect_spoken '^Vanterlook\.'
  expect_focus walk_button

  local holder_out=$E2E_DIR/holder.out
  wine "$VL_TEST_SUPPORT/file_holder.exe" "$(winepath -w "$E2E_DATA/bookmarks.json")" 120 >"$holder_out" 2>&1 &
  local holder=$!
  for _ in $(seq 100); do
    grep -qs held "$holder_out" && break
    sleep 0.1
  done
  grep -qs held "$holder_out" || e2e_fail "the file could not be held: $(cat "$holder_out")"

  xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || xdotool windowfocus "$E2E_WINDOW" 2>/dev/null || true
  press b
  expect_spoken '^The bookmark was not saved: another program is using the file\. The system said: .*\(os error 32\)\.?$'
  grep -E '^Bookmark ' "$E2E_SPEECH" && e2e_fail "a bookmark was said saved while its list was held"
  cmp -s "$E2E_DIR/bookmarks.before" "$E2E_DATA/bookmarks.json" || e2e_fail "bookmarks.json changed"
  local left
  left=$(find "$E2E_DATA" -name 'area_*' -o -name '*.tmp' | head -n 5)
  [ -z "$left" ] || e2e_fail "left behind: $left"

  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  : >"$E2E_SPEECH"
  press b
  expect_spoken '^Bookmark '
  grep -q '"Home"' "$E2E_DATA/bookmarks.json" || e2e_fail "the earlier bookmark was lost"
  app_close
}
