# The cabin sound through WASAPI on a recording device: a drive tour with the
# cabin option on (the default) records the car pulling away and driving;
# D pauses the drive and the cabin fades to silence; D again brings it back.

osrm_answer() {
  cat <<'JSON'
{"code":"Ok","routes":[{"legs":[{"steps":[{"name":"Station Road","maneuver":{"type":"depart","modifier":"straight","bearing_after":0},"geometry":{"coordinates":[[5.0,51.997302],[5.0,51.9978416],[5.0,51.9983812],[5.0,51.9989208],[5.0,51.9994604],[5.0,52.0],[5.0,52.0005396],[5.0,52.0010792]]}},{"name":"Station Road","maneuver":{"type":"arrive","bearing_after":0},"geometry":{"coordinates":[[5.0,52.0010792],[5.0,52.0010792]]}}]}]}]}
JSON
}

# Waits until SECONDS more of sound are recorded, then prints the length.
record_for() {
  local from to
  from=$(sound_seconds)
  for _ in $(seq 300); do
    to=$(sound_seconds)
    awk -v a="$from" -v b="$to" -v s="$1" 'BEGIN { exit !(b - a >= s) }' && break
    sleep 0.05
  done
  echo "$to"
}

# expect_levels FROM TO CONDITION WHAT: CONDITION is awk on l and r (RMS).
expect_levels() {
  local levels
  levels=$(sound_levels "$1" "$2")
  echo "$levels" | awk "{ l = \$2; r = \$4; exit !($3) }" ||
    e2e_fail "$4 between $1 s and $2 s of the recording: $levels"
}

scenario() {
  osrm_answer >"$E2E_DIR/osrm.json"
  fake_services_start --script "/route/v1/driving/5.000000,51.997302;5.000365,52.001079=200,0,$E2E_DIR/osrm.json"
  export VANTERLOOK_DRIVING_ROUTER_URL=$E2E_SERVICES_URL/route/v1/driving
  export VANTERLOOK_SOUNDSCAPE_URL=$E2E_SERVICES_URL
  export VANTERLOOK_OVERPASS_URL=$E2E_SERVICES_URL/interpreter
  export VANTERLOOK_WEATHER_URL=$E2E_SERVICES_URL/forecast
  export VANTERLOOK_PHOTON_URL=$E2E_SERVICES_URL/api/
  printf '{"area":%s,"point":{"lat":51.997302,"lon":5.0},"heading":0.0,"step":2,"turn":15.0}' \
    "$(cat "$vl_root/tests/scripts/fixtures/drive_town.json")" >"$E2E_DATA/session.json"
  echo '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"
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
