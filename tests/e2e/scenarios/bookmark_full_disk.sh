# B on a full disk: the data folder is a small tmpfs filled to the last
# block, so the bookmark's write fails with Windows' disk-full code. The
# program says why in one sentence, the saved-places file keeps its bytes
# and no temporary is left behind, neither by B nor by the save at exit.
# Mounting needs root: without it the scenario is skipped.

scenario() {
  if ! mount -t tmpfs -o size=1m tmpfs "$E2E_DATA" 2>"$E2E_DIR/mount.err"; then
    e2e_skip "cannot mount a tmpfs here: $(cat "$E2E_DIR/mount.err")"
  fi
  # Before the common clean-up, which removes the folder the tmpfs sits on.
  trap 'full_disk_rc=$?; full_disk_unmount; (exit "$full_disk_rc"); e2e_finish' EXIT

  printf '[{"name":"Home","point":{"lat":47.6,"lon":-122.33}}]' >"$E2E_DATA/bookmarks.json"
  printf '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"
  cp "$E2E_DATA/bookmarks.json" "$E2E_DIR/bookmarks.before"

  app_start
  expect_spoken '^Vanterlook\.'
  expect_focus walk_button

  # Whole blocks first, then the last partial ones.
  dd if=/dev/zero of="$E2E_DATA/filler" bs=64k status=none 2>/dev/null || true
  dd if=/dev/zero of="$E2E_DATA/filler2" bs=512 status=none 2>/dev/null || true
  local free
  free=$(df --output=avail -B1 "$E2E_DATA" | tail -n 1 | tr -d ' ')
  [ "$free" -eq 0 ] || e2e_fail "the tmpfs still has $free bytes free"
  ls -A "$E2E_DATA" | grep -vx temporary >"$E2E_DIR/listing.before"

  press b
  expect_spoken '^The bookmark was not saved: the disk is full\. The system said: .*\(os error 112\)\.?$'
  grep -E '^Bookmark ' "$E2E_SPEECH" && e2e_fail "a bookmark was said saved on a full disk"
  expect_data_unchanged "after B"

  app_close
  expect_data_unchanged "after the program ended"
}

# The saved-places file keeps its bytes, no temporary is left and no file
# came or went (but the temporaries' own folder, which stays empty).
expect_data_unchanged() {
  cmp -s "$E2E_DIR/bookmarks.before" "$E2E_DATA/bookmarks.json" ||
    e2e_fail "$1, bookmarks.json changed: $(head -c 300 "$E2E_DATA/bookmarks.json" 2>&1)"
  local left
  left=$(find "$E2E_DATA" -name '*.tmp' | head -n 5)
  [ -z "$left" ] || e2e_fail "$1, a temporary is left: $left"
  ls -A "$E2E_DATA" | grep -vx temporary | diff "$E2E_DIR/listing.before" - >&2 ||
    e2e_fail "$1, the data folder's files changed"
}

full_disk_unmount() {
  mountpoint -q "$E2E_DATA" || return 0
  # The program may still hold a file there when the scenario failed.
  umount "$E2E_DATA" 2>/dev/null || umount -l "$E2E_DATA" 2>/dev/null || true
}
