# A walking route against a fake OSRM server: Ctrl+Enter on a found place
# plans the route from the position, its first instruction is heard, and
# the same route asked again comes from its cache file without a request.
osrm_answer() {
  cat <<'JSON'
{"code":"Ok","routes":[{"legs":[{"steps":[
 {"name":"Long Road","geometry":{"coordinates":[[13.4,52.5],[13.4,52.5003]]},
  "maneuver":{"bearing_before":0,"bearing_after":0,"type":"depart"}},
 {"name":"","geometry":{"coordinates":[[13.4,52.5003],[13.4004,52.5003]]},
  "maneuver":{"bearing_before":0,"bearing_after":90,"type":"turn","modifier":"right"}},
 {"name":"","geometry":{"coordinates":[[13.4004,52.5003],[13.4004,52.5003]]},
  "maneuver":{"bearing_before":90,"bearing_after":0,"type":"arrive"}}]}]}]}
JSON
}

photon_answer() {
  cat <<'JSON'
{"type":"FeatureCollection","features":[
 {"type":"Feature","geometry":{"type":"Point","coordinates":[13.4004,52.5003]},
  "properties":{"name":"Corner Bakery","city":"Test town"}}]}
JSON
}

expect_osrm_requests() {
  local got
  got=$(grep -c '^GET /route/' "$E2E_SERVICES_LOG" || true)
  [ "$got" -eq "$1" ] || e2e_fail "$got route requests, expected $1: $(cat "$E2E_SERVICES_LOG")"
}

route_to_bakery() {
  press ctrl+f
  expect_focus search_edit
  type_text 'corner bakery'
  press Return
  expect_focus places_list
  press ctrl+Return
}

scenario() {
  local routes=$E2E_DIR/routes
  mkdir -p "$routes"
  osrm_answer >"$routes/13.400000,52.500000;13.400400,52.500300"
  photon_answer >"$E2E_DIR/photon.json"
  fake_services_start --folder "/route/v1/foot=$routes" --script "/api/=200,0,$E2E_DIR/photon.json"
  export VANTERLOOK_ROUTER_URL=$E2E_SERVICES_URL/route/v1/foot
  export VANTERLOOK_PHOTON_URL=$E2E_SERVICES_URL/api/
  export VANTERLOOK_SOUNDSCAPE_URL=$E2E_SERVICES_URL
  export VANTERLOOK_OVERPASS_URL=$E2E_SERVICES_URL/interpreter
  export VANTERLOOK_WEATHER_URL=$E2E_SERVICES_URL/forecast

  # A downloaded neighbourhood, at its centre on Long Road.
  local area='{"name":"Test town","version":9,"center":{"lat":52.5,"lon":13.4},"radius":800.0,"roads":[{"name":"Long Road","nodes":[1,2,3],"points":[{"lat":52.482,"lon":13.4},{"lat":52.5,"lon":13.4},{"lat":52.518,"lon":13.4}]}],"places":[]}'
  printf '{"area":%s,"point":{"lat":52.5,"lon":13.4},"heading":0.0,"step":2,"turn":15.0,"route":null}' \
    "$area" >"$E2E_DATA/session.json"
  printf '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"

  app_start
  expect_spoken '^Vanterlook\. Test town\.'
  expect_focus walk_button

  route_to_bakery
  local accepted='^Walking route to Corner Bakery[^:]*: 60 metres\. Route starts 0 metres away\. Head North on Long Road, bearing 0 degrees\. F advances along it; W walks in your chosen heading; T reads the next instruction\. Escape returns to walking\.$'
  expect_spoken "$accepted"
  expect_focus directions_list
  expect_osrm_requests 1
  grep -qF 'GET /route/v1/foot/13.400000,52.500000;13.400400,52.500300?steps=true&geometries=geojson&overview=full&radiuses=100%3B100&generate_hints=false' \
    "$E2E_SERVICES_LOG" || e2e_fail "route request: $(cat "$E2E_SERVICES_LOG")"
  local cache=$E2E_DATA/route_foot_52.500000_13.400000_52.500300_13.400400.json
  [ -s "$cache" ] || e2e_fail "the route was not cached: $(ls "$E2E_DATA")"

  # T reads the first instruction again, from the walk view.
  press Escape
  expect_focus walk_button
  press t
  expect_spoken '^Now: Head North on Long Road, bearing 0 degrees\. 60 metres remaining\.$'

  # Cancelled and asked again: the cache file answers, the server is not asked.
  press u
  expect_spoken '^Route cancelled\.$'
  : >"$E2E_SPEECH"
  route_to_bakery
  expect_spoken "$accepted"
  expect_osrm_requests 1
  app_close
  grep -q '"route":{"name":"Corner Bakery' "$E2E_DATA/session.json" || e2e_fail "the route was not saved"
}
