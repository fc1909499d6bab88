# Every screen of the real program read the way a screen reader reads
# standard controls (the window probe's read): the heading, each tab stop's
# name in the order Tab visits them, and no name given twice; and the
# transcript's caret when Tab brings the focus there and after an
# announcement.

osrm_answer() {
  cat <<'JSON'
{"code":"Ok","routes":[{"legs":[{"steps":[
 {"name":"Third Avenue","geometry":{"coordinates":[[-122.33,47.6],[-122.33,47.6004]]},
  "maneuver":{"bearing_before":0,"bearing_after":0,"type":"depart"}},
 {"name":"","geometry":{"coordinates":[[-122.33,47.6004],[-122.33,47.6004]]},
  "maneuver":{"bearing_before":0,"bearing_after":0,"type":"arrive"}}]}]}]}
JSON
}

photon_answer() {
  cat <<'JSON'
{"type":"FeatureCollection","features":[
 {"type":"Feature","geometry":{"type":"Point","coordinates":[-122.33,47.6004]},
  "properties":{"name":"Corner Bakery","city":"Demo town"}}]}
JSON
}

top_row() {
  cat <<'TEXT'
tab: my_location: My location (Space)
tab: around_me: Around me (O)
tab: ahead_of_me: Ahead of me (A)
tab: nearby: Nearby (N)
tab: search: Search (Ctrl+F)
tab: route: Route
tab: saved: Saved (J)
TEXT
}

walk_rows() {
  cat <<'TEXT'
tab: walk_button: Virtual walk — Escape to focus; arrows move; Space describes; F1 for help
tab: heading_edit: Heading degrees
tab: face: Face
tab: turn_edit: Turn degrees
tab: apply: Apply
tab: walk_beacon: Beacon (K)
tab: roads: Roads (V)
tab: options: Map and driving options (Z)
tab: weather: Weather (Y)
tab: transcript_edit: Announcement transcript
TEXT
}

list_buttons() {
  cat <<'TEXT'
tab: more_about_place: More about place (I)
tab: drive_tour: Drive tour (Ctrl+Shift+Enter)
tab: jump: Jump (Enter)
tab: route_to: Route (Ctrl+Enter)
tab: fix_map: Fix the map
TEXT
}

# expect_read SCREEN HEADING MIDDLE: the screen reads as HEADING, the top
# row, the lines MIDDLE, the walk controls.
expect_read() {
  local want got=
  want=$(printf 'heading: %s\n%s\n%s\n%s' "$2" "$(top_row)" "$3" "$(walk_rows)" | sed '/^$/d')
  for _ in $(seq 30); do
    got=$(probe read || true)
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  e2e_fail "the $1 screen reads
$got
instead of
$want"
}

places_screen() { # SCREEN HEADING LIST-NAME [PAGE-BUTTON-LINES]
  expect_read "$1" "$2" "$(printf '%s\ntab: places_list: %s\n%s' "${4:-}" "$3" "$(list_buttons)" | sed '/^$/d')"
}

spoken_lines() { wc -l <"$E2E_SPEECH"; }

# Waits until the newest focus the screen reader's stand-in read is
# "NAME, ROLE".
expect_focus_heard() {
  local got=
  for _ in $(seq 50); do
    got=$(sed -n 's/^\[focus\] //p' "$E2E_FOCUS_LOG" | tail -n 1)
    [ "$got" = "$1" ] && return 0
    sleep 0.1
  done
  e2e_fail "the focus was read as \"$got\", not \"$1\""
}

# Waits until more than N lines are spoken.
expect_spoken_after() {
  for _ in $(seq 100); do
    [ "$(spoken_lines)" -gt "$1" ] && return 0
    sleep 0.1
  done
  e2e_fail "nothing more was spoken"
}

# The transcript's selection: START END LENGTH NEWEST (probe selection).
transcript_selection() { probe selection transcript_edit; }

expect_caret_on_newest() {
  local sel=
  for _ in $(seq 30); do
    sel=$(transcript_selection || true)
    read -r start end _ newest <<<"$sel"
    [ -n "$sel" ] && [ "$start" = "$newest" ] && [ "$end" = "$newest" ] && return 0
    sleep 0.1
  done
  e2e_fail "$1: the transcript's selection is $sel (start end length newest)"
}

scenario() {
  local routes=$E2E_DIR/routes
  mkdir -p "$routes"
  osrm_answer >"$routes/-122.330000,47.600000;-122.330000,47.600400"
  photon_answer >"$E2E_DIR/photon.json"
  fake_services_start --folder "/route/v1/foot=$routes" --script "/api/=200,0,$E2E_DIR/photon.json"
  export VANTERLOOK_ROUTER_URL=$E2E_SERVICES_URL/route/v1/foot
  export VANTERLOOK_PHOTON_URL=$E2E_SERVICES_URL/api/
  export VANTERLOOK_SOUNDSCAPE_URL=$E2E_SERVICES_URL
  export VANTERLOOK_OVERPASS_URL=$E2E_SERVICES_URL/interpreter
  export VANTERLOOK_WEATHER_URL=$E2E_SERVICES_URL/forecast
  local places="" i
  for i in $(seq 1 12); do
    places="$places${places:+,}{\"name\":\"Saved $i\",\"point\":{\"lat\":47.6$i,\"lon\":-122.33}}"
  done
  printf '[%s]' "$places" >"$E2E_DATA/bookmarks.json"
  printf '{"start_at_pc_location":false}' >"$E2E_DATA/preferences.json"
  export VANTERLOOK_TEST_FOCUS_LOG=$E2E_DIR/focus.log
  E2E_FOCUS_LOG=$VANTERLOOK_TEST_FOCUS_LOG
  : >"$E2E_FOCUS_LOG"

  app_start
  expect_spoken '^Vanterlook\.'
  expect_focus walk_button
  expect_read explore "Explore" ""

  # Tab into the transcript: nothing selected, the caret on the newest entry.
  press Tab Tab Tab Tab Tab Tab Tab Tab Tab
  expect_focus transcript_edit
  expect_caret_on_newest "tabbed in"
  # A reader one line up keeps the place while something is said.
  press Up
  local before after n
  before=$(transcript_selection)
  n=$(spoken_lines)
  press ctrl+shift+l
  expect_spoken_after "$n"
  after=$(transcript_selection)
  [ "${after%% *}" = "${before%% *}" ] && [ "$(cut -d' ' -f2 <<<"$after")" = "$(cut -d' ' -f2 <<<"$before")" ] &&
    [ "$(cut -d' ' -f3 <<<"$after")" -gt "$(cut -d' ' -f3 <<<"$before")" ] ||
    e2e_fail "an announcement moved the reader from $before to $after (start end length newest)"
  # A reader at the very end stays at the end.
  press ctrl+End
  n=$(spoken_lines)
  press ctrl+shift+l
  expect_spoken_after "$n"
  read -r start end length _ <<<"$(transcript_selection)"
  [ "$start" = "$length" ] && [ "$end" = "$length" ] ||
    e2e_fail "the reader at the end is at $start..$end of $length"
  # Out with Tab and back with Shift+Tab: on the newest entry again.
  press Tab
  expect_focus my_location
  press shift+Tab
  expect_focus transcript_edit
  expect_caret_on_newest "shift-tabbed in"
  press Escape
  expect_focus walk_button

  press o
  expect_focus places_list
  places_screen "Around me" "Around me" "Around me: 1–2 of 2, page 1 of 1"
  press Escape
  press a
  expect_focus places_list
  places_screen "Ahead of me" "Ahead of me" "Ahead of me: 1–2 of 2, page 1 of 1"
  press Escape
  press n
  expect_focus places_list
  places_screen "Nearby" "Nearby" "Nearby: 1–4 of 4, page 1 of 1"
  press Return
  places_screen "all places" "All places" "All places: 1–3 of 3, page 1 of 1"
  press BackSpace
  press Down Return
  places_screen "a category" "Food and drink" "Food and drink: 1–1 of 1, page 1 of 1"
  press Escape
  press p
  expect_focus places_list
  places_screen "All POIs" "All POIs" "All POIs: 1–3 of 3, page 1 of 1"
  press Escape
  press j
  expect_focus places_list
  places_screen "Saved places" "Saved places" "Saved places: 1–10 of 12, page 1 of 2" \
    "tab: next_page: Next page"
  press Escape
  press v
  expect_focus places_list
  places_screen "Street Preview" "Street preview" "Street preview: 1–4 of 4, page 1 of 1"
  press Escape
  press z
  expect_focus places_list
  expect_read options "Map and driving options" "$(
    cat <<'TEXT'
tab: places_list: Map and driving options: 1–10 of 11, page 1 of 2
tab: increase: Increase (Enter or Right)
tab: decrease: Decrease (Left)
TEXT
  )"
  press Escape
  # Ctrl+D names the field for a route destination; Ctrl+F gives it its own
  # name back.
  local search_name='Search a town, place, address, or latitude, longitude'
  local destination_name='Search for a route destination: a town, place, address, or latitude, longitude'
  press ctrl+d
  expect_focus search_edit
  expect_focus_heard "$destination_name, edit"
  expect_read "destination search" "Search" "$(
    printf 'tab: search_edit: %s\ntab: find: Find (Enter)\n' "$destination_name"
    printf 'tab: places_list: Search results: 0–0 of 0, page 1 of 1\n%s' "$(list_buttons)"
  )"
  press Escape
  press ctrl+f
  expect_focus search_edit
  expect_focus_heard "$search_name, edit"
  type_text 'corner bakery'
  press Return
  expect_focus places_list
  expect_read search "Search" "$(
    printf 'tab: search_edit: %s\ntab: find: Find (Enter)\n' "$search_name"
    printf 'tab: places_list: Search results: 1–1 of 1, page 1 of 1\n%s' "$(list_buttons)"
  )"
  press ctrl+Return
  expect_focus directions_list
  expect_read route "Active route" "$(
    printf 'tab: directions_list: %s\n' "$(probe text route_label)"
    cat <<'TEXT'
tab: follow: Follow (F)
tab: recalc: Recalc (Shift+G)
tab: cancel_route: Cancel (U)
tab: route_beacon: Route beacon (K)
TEXT
  )"
  probe text route_label | grep -q 'Corner Bakery' || e2e_fail "route label: $(probe text route_label)"
  app_close
}
