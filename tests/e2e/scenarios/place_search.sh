# A place search through the real search field, against a fake Photon: a
# blank query is refused, a town typed there and sent with Enter is answered
# by the geocoder with its result count, coordinates and the same town in
# other case and spacing are answered without asking the geocoder again, and
# Enter on a result downloads the neighbourhood around it.
photon_answer() {
  cat <<'JSON'
{"type":"FeatureCollection","features":[
 {"type":"Feature","geometry":{"type":"Point","coordinates":[8.5417,47.3769]},
  "properties":{"name":"Zürich","state":"Zurich","country":"Switzerland"}},
 {"type":"Feature","geometry":{"type":"Point","coordinates":[-92.1,41.8]},
  "properties":{"name":"Zurich","state":"Iowa","country":"United States"}},
 {"type":"Feature","geometry":{"type":"Point","coordinates":[-80.6,43.4]},
  "properties":{"name":"Zurich","state":"Ontario","country":"Canada"}}]}
JSON
}

# Waits until PATTERN has been spoken N times in all.
expect_spoken_times() {
  local pattern=$1 times=$2
  for _ in $(seq 200); do
    [ "$(grep -cE -- "$pattern" "$E2E_SPEECH")" -ge "$times" ] && return 0
    sleep 0.1
  done
  e2e_fail "spoken fewer than $times times: $pattern"
}

expect_geocoder_requests() {
  local got
  got=$(grep -c '^GET /api/' "$E2E_SERVICES_LOG" || true)
  [ "$got" -eq "$1" ] || e2e_fail "$got geocoder requests, expected $1: $(cat "$E2E_SERVICES_LOG")"
}

search_for() {
  press ctrl+f
  expect_focus search_edit
  type_text "$1"
  expect_text search_edit "$1" "the field holds"
  press Return
}

scenario() {
  photon_answer >"$E2E_DIR/photon.json"
  fake_services_start --script "/api/=200,0,$E2E_DIR/photon.json"
  # Map downloads reach the fake too, which has no tiles: they fail at once.
  export VANTERLOOK_PHOTON_URL=$E2E_SERVICES_URL/api/
  export VANTERLOOK_SOUNDSCAPE_URL=$E2E_SERVICES_URL
  export VANTERLOOK_OVERPASS_URL=$E2E_SERVICES_URL/interpreter
  app_start
  expect_spoken '^Vanterlook\.'
  answer_start_question n
  expect_focus walk_button

  press ctrl+f
  expect_focus search_edit
  expect_layout search
  type_text '   '
  press Return
  expect_spoken '^Enter a town, address, or latitude, longitude\.$'
  expect_geocoder_requests 0

  # Each search replaces the old query: opening selects the whole field.
  local found='^3 results in 1 page\. Enter moves here; Ctrl\+Enter plans a walking route here\.$'
  press Escape
  search_for 'Zurich'
  expect_spoken_times "$found" 1
  expect_focus places_list
  expect_text list_label "Search results: 1–3 of 3, page 1 of 1" "list label"
  # The query goes with the position, and its answer is kept for that area.
  grep -qxF 'GET /api/?q=Zurich&lat=47.6&lon=-122.33&limit=50' "$E2E_SERVICES_LOG" || e2e_fail "geocoder requests: $(cat "$E2E_SERVICES_LOG")"
  grep -qF '{"zurich":' "$E2E_DATA/searches/47.60_-122.35.json" || e2e_fail "the answer was not cached"

  search_for '47.6, -122.33'
  expect_spoken '^1 result in 1 page\.'
  search_for '  ZURICH '
  expect_spoken_times "$found" 2
  expect_geocoder_requests 1

  # Enter on the second result: the neighbourhood around Zurich, Iowa.
  expect_focus places_list
  press Down Return
  for _ in $(seq 100); do
    grep -qxF 'GET /tiles/16/16001/24376.json' "$E2E_SERVICES_LOG" && break
    sleep 0.1
  done
  grep -qxF 'GET /tiles/16/16001/24376.json' "$E2E_SERVICES_LOG" ||
    e2e_fail "no tile of the chosen result was asked for: $(cat "$E2E_SERVICES_LOG")"
  app_close
}
