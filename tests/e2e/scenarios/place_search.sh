# A place search through the real search field: Ctrl+F puts the caret there,
# a blank query is refused, and a town typed there and sent with Enter is
# answered by the geocoder (a fake Photon) with its result count spoken.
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

scenario() {
  photon_answer >"$E2E_DIR/photon.json"
  fake_services_start --script "/api/=200,0,$E2E_DIR/photon.json"
  export VANTERLOOK_PHOTON_URL=$E2E_SERVICES_URL/api/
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
  [ ! -s "$E2E_SERVICES_LOG" ] || e2e_fail "a blank query reached the geocoder"

  # Typing replaces the old query: the whole field is selected on opening.
  press Escape
  press ctrl+f
  expect_focus search_edit
  type_text 'Zurich'
  [ "$(probe text search_edit)" = "Zurich" ] || e2e_fail "the field holds: $(probe text search_edit)"
  press Return
  expect_spoken '^3 results in 1 pages\. Enter moves here; Ctrl\+Enter plans a walking route here\. Use Page Up and Page Down for more results\.$'
  expect_focus places_list
  grep -qxF 'GET /api/?q=Zurich&limit=50' "$E2E_SERVICES_LOG" || e2e_fail "geocoder requests: $(cat "$E2E_SERVICES_LOG")"
  [ -s "$E2E_DATA/searches_v2.json" ] || e2e_fail "the answer was not cached"
  app_close
}
