# Google mode on the real program. Without a key, settings that choose
# Google Maps fall back to OpenStreetMap for the run, say so, and keep the
# file's choice; switching the map source to Google Maps in the options says
# the key is missing and changes nothing. With a key file beside the program, start-up puts the
# Google placeholder in place of the map and asks Google for the
# neighbourhood; Google cannot be reached here, and the failure sentence
# names neither the key nor the address. Walking goes on.
readonly KEY=E2E-GOOGLE-KEY-51c9d0

expect_line_without_secrets() {
  local line
  line=$(grep -E -- "$1" "$E2E_SPEECH" | head -n 1)
  case "$line" in
    *"$KEY"* | *googleapis* | *://* | *latlng* | *places:* | *computeRoutes*)
      e2e_fail "the failure names the key or the address: $line" ;;
  esac
}

scenario() {
  printf '{"google_mode":true}' >"$E2E_DATA/driving_settings.json"
  app_start
  expect_spoken '^Google Maps key is missing; using OpenStreetMap\. Add google_key\.txt and select Google Maps in options\.$'
  expect_spoken '^Vanterlook\. Demo neighborhood \(fictional\)\.'
  answer_start_question n
  expect_focus walk_button
  expect_text map_credits_label "Map data © OpenStreetMap contributors · ODbL · www.openstreetmap.org/copyright" "map credits"
  press z
  expect_focus places_list
  press Down Down Down Down Down Down Down Right
  expect_spoken '^Google Maps key missing\. Put it in google_key\.txt beside Vanterlook\.exe, or set VANTERLOOK_GOOGLE_KEY\.$'
  expect_text map_credits_label "Map data © OpenStreetMap contributors · ODbL · www.openstreetmap.org/copyright" \
    "the switch without a key changed the credits"
  app_close
  local first_point
  first_point=$(grep -oE '"point":\{[^}]*\}' "$E2E_DATA/session.json" | head -n 1)
  [ -n "$first_point" ] || e2e_fail "no position in the session"
  [ "$(cat "$E2E_DATA/driving_settings.json")" = '{"google_mode":true}' ] ||
    e2e_fail "the settings file changed: $(cat "$E2E_DATA/driving_settings.json")"

  printf '%s\r\n' "$KEY" >"$E2E_RUN/google_key.txt"
  : >"$E2E_SPEECH"
  app_start
  expect_spoken '^Loading\. You can keep exploring while the request finishes\.$'
  expect_spoken '^Vanterlook\. Google Maps neighborhood\.'
  expect_text map_credits_label "Map and places: Google Maps" "map credits"
  local failed='^Google neighborhood lookup failed: .+$'
  expect_spoken "$failed" 90
  expect_line_without_secrets "$failed"
  grep -rqF "$KEY" "$E2E_DATA" && e2e_fail "the key was written into the data folder"
  grep -qF "$KEY" "$E2E_SPEECH" && e2e_fail "the key was spoken"

  # Two steps north, then Space: the walker moved and still hears where.
  local before
  before=$(wc -l <"$E2E_SPEECH")
  expect_focus walk_button
  press w w space
  for _ in $(seq 100); do
    [ "$(wc -l <"$E2E_SPEECH")" -gt "$before" ] && break
    sleep 0.1
  done
  [ "$(wc -l <"$E2E_SPEECH")" -gt "$before" ] || e2e_fail "Space said nothing after the steps"
  app_close
  grep -qF "$first_point" "$E2E_DATA/session.json" && e2e_fail "the walker did not move: $first_point"
  grep -qF '"name":"Google Maps neighborhood"' "$E2E_DATA/session.json" ||
    e2e_fail "the session does not keep the Google placeholder: $(cat "$E2E_DATA/session.json")"
  grep -qF "$KEY" "$E2E_DATA/session.json" && e2e_fail "the key is in the session"
  true
}
