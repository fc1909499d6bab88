# Failure sentences on the real program: a geocoder that takes the
# connection and closes it without answering is said to have done so; a map
# server answering with a 1 MB JSON string gives one short sentence quoting
# the string's start; a weather server sending one header line every 4 s
# gets the weather time-out sentence after 12 s, not after 40.

# The seconds since the epoch, with tenths.
now_tenths() { date +%s.%1N; }

# The character count of the longest line of FILE.
longest_line() {
  local LC_ALL=C.UTF-8 line n=0
  while IFS= read -r line; do
    [ "${#line}" -gt "$n" ] && n=${#line}
  done <"$1"
  echo "$n"
}

scenario() {
  printf '"%s"' "$(head -c 1000000 /dev/zero | tr '\0' x)" >"$E2E_DIR/huge.json"
  fake_services_start --script "/interpreter=200,0,$E2E_DIR/huge.json" \
    --fault-port-file "$E2E_DIR/fault_port"
  local faults
  faults="http://127.0.0.1:$(cat "$E2E_DIR/fault_port")"
  export VANTERLOOK_PHOTON_URL=$faults/close/api/
  export VANTERLOOK_SOUNDSCAPE_URL=$faults/close
  export VANTERLOOK_OVERPASS_URL=$E2E_SERVICES_URL/interpreter
  export VANTERLOOK_WEATHER_URL="$faults/trickle-headers?every=4000&lines=10"
  app_start
  expect_spoken '^Vanterlook\.'
  answer_start_question n
  expect_focus walk_button

  press ctrl+f
  expect_focus search_edit
  type_text 'Zurich'
  press Return
  expect_spoken '^Place search failed: the service closed the connection without answering$'

  # Coordinates need no geocoder; Enter on a result away from the demo's map
  # loads its neighbourhood.
  press ctrl+f
  expect_focus search_edit
  type_text '48.2, 16.37'
  press Return
  expect_spoken '^1 result in 1 page\.'
  expect_focus places_list
  press Return
  local quoted
  quoted="$(printf 'x%.0s' $(seq 40))…"
  expect_spoken "^Neighborhood download unavailable: invalid type: string \"$quoted\", expected struct Response at line 1 column 1000002\. Your previous map is still available\.$" 60
  local longest
  longest=$(longest_line "$E2E_SPEECH")
  [ "$longest" -le 300 ] || e2e_fail "a spoken line has $longest characters"

  press Escape
  expect_focus walk_button
  local asked
  asked=$(now_tenths)
  press y
  expect_spoken '^Weather unavailable: the request timed out$' 60
  local waited
  waited=$(echo "$(now_tenths) - $asked" | bc)
  echo "e2e: the weather time-out came after $waited s" >&2
  # Bounded well below the 40 s the trickle would last, and not before the time-out.
  [ "$(echo "$waited >= 11 && $waited < 25" | bc)" -eq 1 ] || e2e_fail "the weather answer took $waited s"
  app_close
}
