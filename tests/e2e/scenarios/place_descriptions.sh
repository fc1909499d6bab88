# Place descriptions with I, in a small town restored from the session: a
# tagged place whose Wikipedia summary the data folder already holds is
# described from that file, a place with only the map's text speaks it
# shortened to its last whole sentence, a tagged place without a file speaks
# why no description is available (the fixed Wikipedia host cannot be
# reached here), and the program goes on with the built-in text of the
# artwork.

# The cache file of a title is named by the 64-bit FNV-1a hash of its bytes.
fnv1a_hex() {
  local LC_ALL=C s=$1 h=$((0xcbf29ce484222325)) i c
  for ((i = 0; i < ${#s}; i++)); do
    printf -v c '%d' "'${s:i:1}"
    h=$(((h ^ c) * 0x100000001b3))
  done
  printf '%016x' "$h"
}

scenario() {
  # Automatic map and weather checks reach the fake, never the internet.
  fake_services_start
  export VANTERLOOK_SOUNDSCAPE_URL=$E2E_SERVICES_URL
  export VANTERLOOK_OVERPASS_URL=$E2E_SERVICES_URL/interpreter
  export VANTERLOOK_WEATHER_URL=$E2E_SERVICES_URL/forecast
  export VANTERLOOK_PHOTON_URL=$E2E_SERVICES_URL/api/
  printf '{"area":%s,"point":{"lat":60.0,"lon":10.0},"heading":0.0,"step":2,"turn":15.0}' \
    "$(cat "$vl_root/tests/scripts/fixtures/mill_town.json")" >"$E2E_DATA/session.json"
  echo '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"
  local mill_file
  mill_file=$E2E_DATA/wikipedia_$(fnv1a_hex 'Old Mill').json
  cat >"$mill_file" <<'JSON'
{"content_urls":{"desktop":{"page":"https://en.wikipedia.org/wiki/Old_Mill"}},"extract":"The Old Mill ground grain for the town until the harbour silted up.","type":"standard"}
JSON
  local stored
  stored=$(cat "$mill_file")

  app_start
  expect_spoken '^Vanterlook\. Mill town\. '
  press Escape
  expect_focus walk_button

  # The places nearest first: Old Mill, Story Bench, Return, Harbour Crane.
  press p
  expect_focus places_list
  press i
  expect_spoken '^Old Mill: The Old Mill ground grain for the town until the harbour silted up\.$'
  [ "$(cat "$mill_file")" = "$stored" ] || e2e_fail "the cache file was rewritten"

  press Down i
  expect_spoken '^Story Bench: A wooden bench where the storytellers of the town met on summer evenings\. Its backrest carries carved scenes of the harbour, the mill and the first ferry\. The source description ends here\.$'

  press Down Down i
  expect_spoken '^Place description unavailable: .+$' 40
  ls "$E2E_DATA" | grep -qxF "wikipedia_$(fnv1a_hex 'Harbour Crane').json" && e2e_fail "a failure was cached"

  press Up i
  expect_spoken '^Return: Return is an artwork of glass panels that makes up one wall of a room in the city hall\. .+ tribute to the city\.$'
  grep -q '/summary\|/w/api.php' "$E2E_SERVICES_LOG" && e2e_fail "a description reached the fake services"
  app_close
}
