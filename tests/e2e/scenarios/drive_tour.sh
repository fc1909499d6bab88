# A drive tour in a small town restored from the session, against a fake
# OSRM driving server: the places list gives the Corner Cafe, Ctrl+Shift+Enter
# asks for the route, the drive is heard starting, moves the position up
# Station Road, and is heard completing where the road ends near the cafe.
osrm_answer() {
  cat <<'JSON'
{"code":"Ok","routes":[{"legs":[{"steps":[{"name":"Station Road","maneuver":{"type":"depart","modifier":"straight","bearing_after":0},"geometry":{"coordinates":[[5.0,51.997302],[5.0,51.9978416],[5.0,51.9983812],[5.0,51.9989208],[5.0,51.9994604],[5.0,52.0],[5.0,52.0005396],[5.0,52.0010792]]}},{"name":"Station Road","maneuver":{"type":"arrive","bearing_after":0},"geometry":{"coordinates":[[5.0,52.0010792],[5.0,52.0010792]]}}]}]}]}
JSON
}

scenario() {
  osrm_answer >"$E2E_DIR/osrm.json"
  fake_services_start --script "/route/v1/driving/5.000000,51.997302;5.000365,52.001079=200,0,$E2E_DIR/osrm.json"
  drive_town_start

  app_start
  expect_spoken '^Vanterlook\. Drive town\. '
  press Escape
  expect_focus walk_button

  # The places nearest first: the Corner Cafe, then the Town Library.
  press p
  expect_focus places_list
  press ctrl+shift+Return
  # The destination is the place's own label, without the row's distance and clock hour.
  expect_spoken '^Virtual drive to Corner Cafe on Station Road; cafe, 0\.4 kilometres\. Head onto Station Road\. Accelerating toward 50 kilometres per hour\. D pauses or resumes; U ends the drive\.$'
  grep -qF 'GET /route/v1/driving/5.000000,51.997302;5.000365,52.001079?' "$E2E_SERVICES_LOG" ||
    e2e_fail "no driving route was asked for: $(cat "$E2E_SERVICES_LOG")"
  expect_focus walk_button

  expect_spoken '^Virtual drive complete\.$' 120
  # The position stands where the road ends, 420 m up Station Road.
  press space
  expect_spoken '^On Station Road, facing North\.'
  [ -s "$E2E_DATA/session.json" ] || e2e_fail "the session was not saved"
  grep -q '"point":{"lat":52.00107' "$E2E_DATA/session.json" || e2e_fail "session: $(cat "$E2E_DATA/session.json")"
  app_close
}
