# A place search through the real search field: Ctrl+F puts the caret there,
# a blank query is refused, and a town typed there and sent with Enter is
# answered by the geocoder (a fake Photon) with its result count spoken.
fake_photon_start() {
  local dir=$E2E_DIR/photon
  mkdir -p "$dir"
  cat >"$dir/answer.json" <<'JSON'
{"type":"FeatureCollection","features":[
 {"type":"Feature","geometry":{"type":"Point","coordinates":[8.5417,47.3769]},
  "properties":{"name":"Zürich","state":"Zurich","country":"Switzerland"}},
 {"type":"Feature","geometry":{"type":"Point","coordinates":[-92.1,41.8]},
  "properties":{"name":"Zurich","state":"Iowa","country":"United States"}},
 {"type":"Feature","geometry":{"type":"Point","coordinates":[-80.6,43.4]},
  "properties":{"name":"Zurich","state":"Ontario","country":"Canada"}}]}
JSON
  "$VL_NATIVE_BIN/fake-services" --port-file "$dir/port" --log "$dir/requests.log" \
    --script "/api/=200,0,$dir/answer.json" --max-seconds 280 &
  E2E_PHOTON_PID=$!
  # The fake outlives no scenario, passed or failed.
  trap 'rc=$?; kill "$E2E_PHOTON_PID" 2>/dev/null; (exit $rc); e2e_finish' EXIT
  for _ in $(seq 100); do
    [ -s "$dir/port" ] && break
    sleep 0.1
  done
  [ -s "$dir/port" ] || e2e_fail "the fake services did not start"
  export VANTERLOOK_PHOTON_URL="http://127.0.0.1:$(cat "$dir/port")/api/"
  E2E_PHOTON_LOG=$dir/requests.log
}

scenario() {
  fake_photon_start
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
  [ ! -s "$E2E_PHOTON_LOG" ] || e2e_fail "a blank query reached the geocoder"

  # Typing replaces the old query: the whole field is selected on opening.
  press Escape
  press ctrl+f
  expect_focus search_edit
  type_text 'Zurich'
  [ "$(probe text search_edit)" = "Zurich" ] || e2e_fail "the field holds: $(probe text search_edit)"
  press Return
  expect_spoken '^3 results in 1 pages\. Enter moves here; Ctrl\+Enter plans a walking route here\. Use Page Up and Page Down for more results\.$'
  expect_focus places_list
  grep -qxF 'GET /api/?q=Zurich&limit=50' "$E2E_PHOTON_LOG" || e2e_fail "geocoder requests: $(cat "$E2E_PHOTON_LOG")"
  [ -s "$E2E_DATA/searches_v2.json" ] || e2e_fail "the answer was not cached"
  app_close
}
