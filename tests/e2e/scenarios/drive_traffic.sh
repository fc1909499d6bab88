# A drive tour with live traffic from the fake TomTom services: the key
# comes from tomtom_key.txt in the data folder and goes only into the flow
# request's query and the incident request's header; the drive is heard
# reporting slow traffic, an incident ahead, a street, the advance notice
# and the turn into Mill Lane, and the key is never heard.
osrm_answer() {
  cat <<'JSON'
{"code":"Ok","routes":[{"legs":[{"steps":[{"name":"Station Road","maneuver":{"type":"depart","modifier":"straight","bearing_after":0},"geometry":{"coordinates":[[5.0,51.997302],[5.0,51.9982014],[5.0,51.9991007],[5.0,52.0],[5.0,52.0008993],[5.0,52.0017986],[5.0,52.002698],[5.0,52.0035973]]}},{"name":"Mill Lane","maneuver":{"type":"turn","modifier":"right","bearing_before":0,"bearing_after":90},"geometry":{"coordinates":[[5.0,52.0035973],[5.0014607,52.0035973],[5.0029215,52.0035973],[5.0043822,52.0035973]]}},{"name":"Mill Lane","maneuver":{"type":"arrive","bearing_after":90},"geometry":{"coordinates":[[5.0043822,52.0035973],[5.0043822,52.0035973]]}}]}]}]}
JSON
}

scenario() {
  local key=e2e-tomtom-key-7f3a fixtures=$vl_root/tests/scripts/fixtures
  osrm_answer >"$E2E_DIR/osrm.json"
  mkdir -p "$E2E_DIR/dump"
  fake_services_start --dump "$E2E_DIR/dump" \
    --script "/route/v1/driving/5.000000,51.997302;5.004674,52.003822=200,0,$E2E_DIR/osrm.json" \
    --script "/traffic/flow=200,0,$fixtures/traffic_flow_slow.json" \
    --script "/traffic/incidents=200,0,$fixtures/traffic_incidents.json"
  drive_town_start
  export VANTERLOOK_TOMTOM_FLOW_URL=$E2E_SERVICES_URL/traffic/flow
  export VANTERLOOK_TOMTOM_INCIDENTS_URL=$E2E_SERVICES_URL/traffic/incidents
  unset VANTERLOOK_TOMTOM_KEY
  printf ' %s\n' "$key" >"$E2E_DATA/tomtom_key.txt"

  app_start
  expect_spoken '^Vanterlook\. Drive town\. '
  press Escape
  expect_focus walk_button

  # The places nearest first: the Corner Cafe, the crossing, the Town Library.
  press p
  expect_focus places_list
  press Down Down
  press ctrl+shift+Return
  expect_spoken '^Virtual drive to Town Library.*Head onto Station Road\. Accelerating toward 50 kilometres per hour\.'

  expect_spoken '^Live traffic is slow here: about 20 kilometres per hour, versus 50 in free flow\.$' 30
  expect_spoken '^Traffic report about 0\.[34] kilometres ahead: Stationary traffic\. Reported delay about 3 minutes\.$' 30
  expect_spoken '^At corner of Station Road and Church Street\.$' 90
  expect_spoken '^In [0-9]+ metres, turn right onto Mill Lane\.$' 90
  expect_spoken '^Turning right onto Mill Lane\.$' 60

  # The key left only where it belongs.
  grep -qF "GET /traffic/flow?key=$key&point=51.997302%2C5.000000" "$E2E_SERVICES_LOG" ||
    e2e_fail "no flow request with the key: $(cat "$E2E_SERVICES_LOG")"
  grep -q '^GET /traffic/incidents?apiVersion=2&bbox=' "$E2E_SERVICES_LOG" ||
    e2e_fail "no incident request: $(cat "$E2E_SERVICES_LOG")"
  grep -F '/traffic/incidents' "$E2E_SERVICES_LOG" | grep -qF "$key" && e2e_fail "the key is in the incident query"
  grep -rqiF "TomTom-Api-Key: $key" "$E2E_DIR/dump" || e2e_fail "the incident request lacks the key header"
  grep -qF "$key" "$E2E_SPEECH" && e2e_fail "the key was spoken"
  app_close
}
