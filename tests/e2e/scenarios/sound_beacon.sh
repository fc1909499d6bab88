# Sound through WASAPI on a recording device: the beacon toward a point east
# of a walker facing north sounds from the right; K stops it and the
# recording goes silent; a step plays its cue; M silences the beacon and the
# cues, and stepping on while muted plays nothing.


# V, the road east, then the Beacon (K) button, which goes back to Explore.
beacon_on_east() {
  local before
  before=$(grep -c '^Audio beacon on: Park Street road end,' "$E2E_SPEECH" || true)
  press v
  expect_focus places_list
  # Park Street toward East.
  press Down
  local i
  for i in $(seq 12); do
    [ "$(probe focus)" = walk_beacon ] && break
    press Tab
  done
  expect_focus walk_beacon
  press space
  for i in $(seq 100); do
    [ "$(grep -c '^Audio beacon on: Park Street road end,' "$E2E_SPEECH")" -gt "$before" ] && return 0
    sleep 0.1
  done
  e2e_fail "the beacon did not start"
}

scenario() {
  local i
  printf '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"
  sound_device
  app_start
  expect_spoken '^Vanterlook\.'
  expect_focus walk_button
  local t0 t1
  t0=$(record_for 0.5)

  beacon_on_east
  t0=$(record_for 0.5)
  t1=$(record_for 3)
  # Clearly more energy on the right: more than twice the left's.
  expect_levels "$t0" "$t1" 'r > 0.01 && r * r > 2 * l * l' "the beacon from the east is not clearly on the right"

  expect_focus walk_button
  press k
  expect_spoken '^Audio beacon off\.$'
  t0=$(record_for 0.5)
  t1=$(record_for 2)
  expect_levels "$t0" "$t1" 'l < 0.0005 && r < 0.0005' "the beacon still sounds after K"

  t0=$(sound_seconds)
  press Up
  t1=$(record_for 1.5)
  expect_levels "$t0" "$t1" 'l + r > 0.002' "a step after a pause played no cue"

  beacon_on_east
  expect_focus walk_button
  press m
  # Muted, the program says it on screen only.
  for i in $(seq 50); do
    probe text transcript_edit | grep -q 'Automatic speech and spatial cues off\.' && break
    sleep 0.1
  done
  probe text transcript_edit | grep -q 'Automatic speech and spatial cues off\.' || e2e_fail "M did not mute"
  t0=$(record_for 0.5)
  press Up Up
  t1=$(record_for 2)
  expect_levels "$t0" "$t1" 'l < 0.0005 && r < 0.0005' "sound after M"
  app_close
}
