# The cabin sound through WASAPI on a recording device: a drive tour with the
# cabin option on (the default) records the car pulling away and driving;
# D pauses the drive and the cabin fades to silence; D again brings it back.

osrm_answer() {
  cat <<'JSON'
{"code":"Ok","routes":[{"legs":[{"steps":[{"name":"Station Road","maneuver":{"type":"depart","modifier":"straight","bearing_after":0},"geometry":{"coordinates":[[5.0,51.997302],[5.0,51.9978416],[5.0,51.9983812],[5.0,51.9989208],[5.0,51.9994604],[5.0,52.0],[5.0,52.0005396],[5.0,52.0010792]]}},{"name":"Station Road","maneuver":{"type":"arrive","bearing_after":0},"geometry":{"coordinates":[[5.0,52.0010792],[5.0,52.0010792]]}}]}]}]}
JSON
}


scenario() {
  osrm_answer >"$E2E_DIR/osrm.json"
  fake_services_start --script "/route/v1/driving/5.000000,51.997302;5.000365,52.001079=200,0,$E2E_DIR/osrm.json"
  drive_town_start
  sound_device

  app_start
  expect_spoken '^Vanterlook\. Drive town\. '
  press Escape
  expect_focus walk_button
  local t0 t1
  t0=$(record_for 1)
  t1=$(record_for 1)
  expect_levels "$t0" "$t1" 'l < 0.0005 && r < 0.0005' "sound before the drive"

  press p
  expect_focus places_list
  press ctrl+shift+Return
  expect_spoken '^Virtual drive to Corner Cafe on Station Road'
  expect_focus walk_button
  # Pulling away and driving: the cabin in both ears.
  t0=$(record_for 4)
  t1=$(record_for 3)
  expect_levels "$t0" "$t1" 'l > 0.005 && r > 0.005' "no cabin sound while driving"

  press d
  expect_spoken '^Virtual drive paused\.$'
  # It fades within a fraction of a second and stays silent.
  t0=$(record_for 1)
  t1=$(record_for 2)
  expect_levels "$t0" "$t1" 'l < 0.0005 && r < 0.0005' "the cabin still sounds while paused"

  press d
  expect_spoken '^Virtual drive resumed\.$'
  t0=$(record_for 1)
  t1=$(record_for 2)
  expect_levels "$t0" "$t1" 'l > 0.005 && r > 0.005' "no cabin sound after resuming"

  # U ends the drive; the cabin stops.
  press u
  expect_spoken '^Virtual drive ended\.'
  t0=$(record_for 1)
  t1=$(record_for 2)
  expect_levels "$t0" "$t1" 'l < 0.0005 && r < 0.0005' "the cabin still sounds after the drive ended"
  app_close
}
