#!/usr/bin/env bash
# The run command on a machine without a display, driven from a terminal
# (a tmux pane) and read back from its screen:
# - the start-location question shown with its keys and answered with N,
#   a legend of the keys a terminal types differently, each of those keys
#   reaching the program as the key it stands for, F1 writing the guide;
# - what a screen reader reads: the focus with its name and role, an edit's
#   text, a list's rows as the selection moves;
# - keys typed at 8 a second all arrive ("Seattle", "47.601, -122.30", ten
#   Backspaces, ten Up steps), a held key takes one step;
# - Ctrl+C ends the program with the session saved and the terminal as it
#   was; a second run on a chosen display, closed by closing its terminal,
#   builds nothing, saves the session too and leaves no virtual display and
#   no Wine behind.
set -euo pipefail
vl_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mkdir -p "$vl_root/build/e2e"
dir=$(mktemp -d "$vl_root/build/e2e/run_command.XXXXXX")
sock=vl-run-test-$$
pane=$sock:0
prefix=${VL_WINEPREFIX:-$vl_root/build/wineprefix-run}

screen() { tmux -L "$sock" capture-pane -p -J -S -100000 -t "$pane" 2>/dev/null; }
fail() {
  echo "run command test: FAIL: $*" >&2
  echo "terminal so far:" >&2
  if [ -s "$dir/screen.last" ]; then sed 's/^/  | /' "$dir/screen.last" >&2; fi
  screen | sed 's/^/  | /' >&2 || true
  exit 1
}
finish() {
  local rc=$?
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ "$rc" -eq 0 ] && rm -rf "$dir"
  exit "$rc"
}
trap finish EXIT

# Polls the pane's screen until a line matches; the lines that match, in
# $matched.
wait_for() { # regex seconds
  local end=$((SECONDS + $2))
  while [ "$SECONDS" -le "$end" ]; do
    matched=$(screen | grep -E -- "$1" || true)
    [ -n "$matched" ] && return 0
    sleep 0.2
  done
  fail "the terminal never showed: $1"
}
count() { screen | grep -cE -- "$1" || true; }
keys() {
  tmux -L "$sock" send-keys -t "$pane" "$@"
  sleep 0.4
}
# One key after another at 8 a second, as a person types.
typed() { # tmux-send-keys-arguments...
  local k
  for k in "$@"; do
    tmux -L "$sock" send-keys -t "$pane" "$k"
    sleep 0.125
  done
}
typed_text() { # text
  local i
  for ((i = 0; i < ${#1}; i++)); do
    tmux -L "$sock" send-keys -t "$pane" -l "${1:i:1}"
    sleep 0.125
  done
}
# Waits until more lines match than $before; prints the last one.
newest_after() { # regex before what
  local end=$((SECONDS + 10))
  while [ "$(count "$1")" -le "$2" ]; do
    [ "$SECONDS" -le "$end" ] || fail "$3"
    sleep 0.2
  done
  screen | grep -E -- "$1" | tail -n 1
}
# The search edit's text as the focus reads it when it comes back there.
edit_text_after() { # what
  local before
  before=$(count '^text: ')
  keys Tab
  wait_for '^focus: Find \(Enter\), button$' 10
  keys BTab
  newest_after '^text: ' "$before" "the search edit's text was not read after $1" | sed 's/^text: //'
}
latitude() {
  local before
  before=$(count '^spoken: Latitude ')
  keys c
  newest_after '^spoken: Latitude ' "$before" "C did not say the coordinates" |
    sed -E 's/^spoken: Latitude ([0-9.-]+),.*/\1/'
}
wine_left() { # prefix: prints the processes of Wine still running for it
  local p
  for p in /proc/[0-9]*; do
    { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$1" && echo "${p#/proc/}: $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)"
  done
  return 0
}

# A terminal running COMMAND, its whole output kept for reading back.
start_terminal() { # command
  tmux -L "$sock" -f /dev/null new-session -d -x 200 -y 50 -s "$sock" "$1"
  tmux -L "$sock" set-option -g history-limit 100000 >/dev/null
}

start_terminal "stty -g >'$dir/stty.before'; env -u DISPLAY -u VL_RUN_DISPLAY VL_RUN_DIR='$dir/run' '$vl_root/tools/run.sh'; stty -g >'$dir/stty.after'; sleep 600"

wait_for '^Keys go to Vanterlook; Ctrl\+C quits; F12 saves a screenshot to build/run-screenshot\.png' 400
wait_for '^Keys a terminal cannot send: Ctrl\+Space for Shift\+Space, Ctrl\+E for Ctrl\+Enter, ' 5
wait_for 'running on a virtual one \(:[0-9]+\)' 5
display=$(grep -oE ':[0-9]+' <<<"$matched" | head -n 1)
wait_for '^spoken: Vanterlook\. Demo neighborhood \(fictional\)\.' 60
wait_for '^question: Vanterlook starting location: .+ Keys: Y Yes, N No; Enter Yes\.$' 60

keys n
wait_for '^answered: No$' 10
for _ in $(seq 100); do
  [ -f "$dir/run/data/preferences.json" ] && break
  sleep 0.1
done
[ -f "$dir/run/data/preferences.json" ] || fail "the answer to the question was not saved"
grep -q false "$dir/run/data/preferences.json" || fail "the question was not answered with No"
# The focus comes back to the walk button and is read with its role.
wait_for '^focus: Virtual walk — .*, button$' 10

# A list: its name and role when the focus comes, then each row it selects.
keys p
wait_for '^focus: All POIs: .*, list$' 10
wait_for '^row: .*, 1 of 3$' 10
keys Down
wait_for '^row: .*, 2 of 3$' 10
keys Up
[ "$(count '^row: .*, 1 of 3$')" -ge 2 ] || wait_for '^row: .*, 1 of 3$' 1
keys Escape

# The search edit: its name, role and text; typed at 8 keys a second,
# double letters and Backspaces included, every key arrives.
keys C-f
wait_for '^focus: Search a town, place, address, or latitude, longitude, edit$' 10
wait_for '^text: blank$' 10
typed_text Seattle
got=$(edit_text_after '"Seattle"')
[ "$got" = Seattle ] || fail "typed \"Seattle\", the program got \"$got\""
# Back in the edit by Shift+Tab its text is selected: typing replaces it.
typed_text '47.601, -122.30'
got=$(edit_text_after '"47.601, -122.30"')
[ "$got" = '47.601, -122.30' ] || fail "typed \"47.601, -122.30\", the program got \"$got\""
keys End
typed BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
got=$(edit_text_after "ten Backspaces")
[ "$got" = '47.60' ] || fail "after ten Backspaces the program has \"$got\", not \"47.60\""
keys Escape

# Ten steps of one metre at 8 a second: ten metres north.
keys Escape
keys '['
keys '['
wait_for '^spoken: Step 1 metre' 10
from=$(latitude)
typed Up Up Up Up Up Up Up Up Up Up
sleep 1
to=$(latitude)
metres=$(awk -v a="$from" -v b="$to" 'BEGIN { printf "%.0f", (b - a) * 111195 }')
[ "$metres" = 10 ] || fail "ten Up at 8 a second went $metres metres north (from $from to $to), not 10"
# Held down, a key comes as a burst of the same key: one step.
keys Up Up Up Up Up Up Up Up
sleep 1
held=$(latitude)
metres=$(awk -v a="$to" -v b="$held" 'BEGIN { printf "%.0f", (b - a) * 111195 }')
[ "$metres" = 1 ] || fail "a held Up went $metres metres, not one step"
echo "typed keys: \"Seattle\", \"47.601, -122.30\", 10 Backspaces and 10 Up all arrived; a held Up took one step"

# The keys a terminal types differently, each heard as the one it stands for.
keys C-k
wait_for '^spoken: Start at PC location is off\.' 10
keys C-Space
wait_for '^spoken: (On|At corner of) Third Avenue.*, heading North\. Near ' 10
keys C-o
wait_for '^spoken: No described place is selected or nearby\.$' 10
keys p
keys C-t
wait_for '^spoken: Virtual drives need a real mapped place\.' 10
keys C-e
wait_for '^spoken: Walking route to ' 10
keys Escape

keys F1
for _ in $(seq 100); do
  [ -f "$dir/run/data/README.html" ] && break
  sleep 0.1
done
grep -q 'keyboard-first map explorer for Windows\. You walk or drive' "$dir/run/data/README.html" ||
  fail "F1 did not write the user's guide"

walked=$(latitude)
keys C-c
wait_for '^Closing Vanterlook\.' 10
for _ in $(seq 300); do
  [ -f "$dir/stty.after" ] && break
  sleep 0.1
done
[ -f "$dir/stty.after" ] || fail "the run command did not end after Ctrl+C"
cmp -s "$dir/stty.before" "$dir/stty.after" || fail "the terminal settings were not restored"
# The position the session keeps: "point":{"lat":…,"lon":…},"heading"
saved_at() {
  grep -oE '"point":\{"lat":[0-9.-]+,"lon":[0-9.-]+\},"heading"' "$dir/run/data/session.json" 2>/dev/null |
    head -n 1 | cut -d: -f3 | cut -d, -f1
}
lat=$(saved_at)
[ -n "$lat" ] || fail "the session was not saved: $(cat "$dir/run/data/session.json" 2>/dev/null)"
awk -v a="$lat" -v b="$walked" 'BEGIN { exit !((a - b) ^ 2 < 1e-10) }' ||
  fail "the session was saved at latitude $lat, not where the walk ended ($walked)"
n=${display#:}
for _ in $(seq 50); do
  [ ! -e "/tmp/.X$n-lock" ] && break
  sleep 0.1
done
[ ! -e "/tmp/.X$n-lock" ] || fail "the virtual display $display is still running after Ctrl+C"

# A second run on a display of our choosing; the terminal is closed.
screen >"$dir/screen.last"
tmux -L "$sock" kill-server 2>/dev/null || true
for n in $(seq 141 190); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
done
start_terminal "env -u DISPLAY VL_RUN_DIR='$dir/run' '$vl_root/tools/run.sh' --display :$n; sleep 600"
# The first run built the program: the second finds nothing to do.
wait_for '^ninja: no work to do\.$' 120
wait_for "^Running on a virtual display \(:$n\)\.$" 120
wait_for '^Keys go to Vanterlook; ' 120
wait_for '^spoken: Vanterlook\. Demo neighborhood \(fictional\)\.' 60
keys Up
moved=$(latitude)
[ "$moved" != "$walked" ] || fail "Up did not step on the chosen display"
# Closing the terminal: its processes are hung up.
tmux -L "$sock" kill-server 2>/dev/null || true
walked_saved() { awk -v a="$(saved_at)" -v b="$moved" 'BEGIN { exit !(a != "" && (a - b) ^ 2 < 1e-10) }'; }
for _ in $(seq 300); do
  walked_saved && [ ! -e "/tmp/.X$n-lock" ] && [ -z "$(wine_left "$prefix")" ] && break
  sleep 0.1
done
walked_saved || fail "closing the terminal did not save the session where the walk ended ($moved): $(saved_at)"
[ ! -e "/tmp/.X$n-lock" ] || fail "the virtual display :$n is still running after the terminal closed"
left=$(wine_left "$prefix")
[ -z "$left" ] || fail "Wine still runs after the terminal closed: $left"
echo "run command test passed"
