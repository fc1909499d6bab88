# The PC's own location through the Windows Runtime. Wine has no location
# service: Ctrl+L says that the request could not start. Then the test's own
# Geolocator class answers: Ctrl+L takes its position, moves the walker
# there and describes it; the next start asks again by itself and, with
# access denied, says where to allow it.
scenario() {
  fake_services_start
  export VANTERLOOK_SOUNDSCAPE_URL=$E2E_SERVICES_URL
  export VANTERLOOK_OVERPASS_URL=$E2E_SERVICES_URL/interpreter
  export VANTERLOOK_WEATHER_URL=$E2E_SERVICES_URL/forecast
  # The neighbourhood at the PC's position is in the cache already.
  printf '%s' '{"name":"Test town","version":9,"center":{"lat":52.5,"lon":13.4},"radius":800.0,"roads":[{"name":"Long Road","nodes":[1,2,3],"points":[{"lat":52.482,"lon":13.4},{"lat":52.5,"lon":13.4},{"lat":52.518,"lon":13.4}]}],"places":[]}' \
    >"$E2E_DATA/area_v9_52.50000_13.40000.json"
  printf '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"

  export VANTERLOOK_TEST_LOCATION=52.5,13.4
  app_start
  expect_spoken '^Vanterlook\. Demo neighborhood \(fictional\)\. '
  press ctrl+l
  expect_spoken '^Could not reach the Windows location service; allow location in Windows Settings > Privacy & security > Location \(0x80040154\)\.$'
  fake_location_register
  press ctrl+l
  expect_spoken "^Getting this PC's location from Windows\. You can keep exploring while it finishes\.$"
  expect_spoken '^PC location found\. Loading its neighborhood\.$'
  expect_spoken 'Long Road'
  app_close
  grep -q '"start_at_pc_location":true' "$E2E_DATA/preferences.json" || e2e_fail "Ctrl+L did not turn the start at the PC's location on"
  grep -q '"name":"Test town"' "$E2E_DATA/session.json" || e2e_fail "the walker did not move to the PC's location"

  export VANTERLOOK_TEST_LOCATION=denied
  : >"$E2E_SPEECH"
  app_start
  expect_spoken '^Vanterlook\. Test town\. '
  expect_spoken "^Getting this PC's location from Windows\."
  expect_spoken '^The Windows location service refused access or is turned off; allow location in Windows Settings > Privacy & security > Location\.$'
  app_close
}
