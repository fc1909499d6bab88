# The saved-places file while another program (a backup tool, say) holds it.
# Held open without letting it be replaced, B is tried again for a moment,
# then the sentence says that another program is using the file. Held
# without letting it be read, whether or not it may be deleted, J and B say
# that another program is using it and take it for no damaged list: nothing
# is kept aside. Each time the list and the copy kept aside before keep
# their bytes and the bookmark's map is not left behind. Once the file is
# let go, B saves.

holder=

# hold SHARE: file_holder on bookmarks.json, sharing it as SHARE says.
hold() {
  local holder_out=$E2E_DIR/holder.out
  : >"$holder_out"
  wine "$VL_TEST_SUPPORT/file_holder.exe" "$(winepath -w "$E2E_DATA/bookmarks.json")" 120 "$1" \
    >"$holder_out" 2>&1 &
  holder=$!
  for _ in $(seq 100); do
    grep -qs held "$holder_out" && break
    sleep 0.1
  done
  grep -qs held "$holder_out" || e2e_fail "the file could not be held ($1): $(cat "$holder_out")"
  xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || xdotool windowfocus "$E2E_WINDOW" 2>/dev/null || true
  : >"$E2E_SPEECH"
}

let_go() {
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  holder=
}

# B is refused as held; nothing on the disk changed.
expect_refused() {
  press b
  expect_spoken '^The bookmark was not saved: another program is using the file\. The system said: .*\(os error 32\)\.?$'
  grep -E '^Bookmark ' "$E2E_SPEECH" && e2e_fail "a bookmark was said saved while its list was held ($1)"
  cmp -s "$E2E_DIR/bookmarks.before" "$E2E_DATA/bookmarks.json" || e2e_fail "bookmarks.json changed ($1)"
  cmp -s "$E2E_DIR/unreadable.before" "$E2E_DATA/bookmarks.json.unreadable" ||
    e2e_fail "bookmarks.json.unreadable changed ($1)"
  local left
  left=$(find "$E2E_DATA" -name 'area_*' -o -name '*.tmp' -o -name 'bookmarks.json.*.unreadable' | head -n 5)
  [ -z "$left" ] || e2e_fail "left behind ($1): $left"
}

scenario() {
  printf '[{"name":"Home","point":{"lat":47.6,"lon":-122.33}}]' >"$E2E_DATA/bookmarks.json"
  printf '[{"name":"Work","point":' >"$E2E_DATA/bookmarks.json.unreadable"
  printf '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"
  cp "$E2E_DATA/bookmarks.json" "$E2E_DIR/bookmarks.before"
  cp "$E2E_DATA/bookmarks.json.unreadable" "$E2E_DIR/unreadable.before"

  app_start
  expect_spoken '^Vanterlook\.'
  expect_focus walk_button

  hold rw
  expect_refused "shared for reading"
  let_go

  local share
  for share in - d; do
    hold "$share"
    press j
    expect_spoken '^Your saved places could not be read: another program is using the file\. The system said: .*\(os error 32\)\. The file is left as it is\.$'
    press Escape
    expect_spoken '^At '
    expect_refused "shared as $share"
    let_go
  done

  : >"$E2E_SPEECH"
  press b
  expect_spoken '^Bookmark '
  grep -q '"Home"' "$E2E_DATA/bookmarks.json" || e2e_fail "the earlier bookmark was lost"
  cmp -s "$E2E_DIR/unreadable.before" "$E2E_DATA/bookmarks.json.unreadable" ||
    e2e_fail "bookmarks.json.unreadable changed"
  app_close
}
