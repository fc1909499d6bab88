#!/usr/bin/env bash
# The run command on a machine without a display, driven from a terminal
# (a tmux pane): the start-location question shown with its keys and
# answered with N, a legend of the keys a terminal types differently,
# Escape and Up walk the demo (a held Up takes one step), each of those keys
# reaches the program as the key it stands for, F1 writes the user's guide,
# Ctrl+C ends the program with the session saved, the virtual display gone
# and the terminal as it was.
set -euo pipefail
vl_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mkdir -p "$vl_root/build/e2e"
dir=$(mktemp -d "$vl_root/build/e2e/run_command.XXXXXX")
sock=vl-run-test-$$
out=$dir/terminal.log
pane=$sock:0

fail() {
  echo "run command test: FAIL: $*" >&2
  echo "terminal so far:" >&2
  sed 's/^/  | /' "$out" >&2 || true
  exit 1
}
finish() {
  local rc=$?
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ "$rc" -eq 0 ] && rm -rf "$dir"
  exit "$rc"
}
trap finish EXIT

wait_for() { # regex seconds
  for _ in $(seq $(($2 * 10))); do
    grep -qE -- "$1" "$out" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the terminal never showed: $1"
}
keys() {
  tmux -L "$sock" send-keys -t "$pane" "$@"
  sleep 0.4
}

# The terminal's settings before, to compare with those after.
: >"$out"
tmux -L "$sock" new-session -d -x 160 -y 40 -s "$sock" \
  "stty -g >'$dir/stty.before'; env -u DISPLAY VL_RUN_DIR='$dir/run' '$vl_root/tools/run.sh' 2>&1 | tee -a '$out'; stty -g >'$dir/stty.after'; sleep 30"

wait_for '^Keys go to Vanterlook; Ctrl\+C quits; F12 saves a screenshot to build/run-screenshot\.png' 240
wait_for '^Keys a terminal cannot send: Ctrl\+Space for Shift\+Space, Ctrl\+E for Ctrl\+Enter, ' 5
display=$(grep -oE 'running on a virtual one \(:[0-9]+\)' "$out" | grep -oE ':[0-9]+')
[ -n "$display" ] || fail "no virtual display was named"
wait_for '^spoken: Vanterlook\. Demo neighborhood \(fictional\)\.' 60
question=
for _ in $(seq 200); do
  question=$(DISPLAY=$display xdotool search --onlyvisible --name '^Vanterlook starting location$' 2>/dev/null || true)
  [ -n "$question" ] && break
  sleep 0.1
done
[ -n "$question" ] || fail "the start-location question did not appear"
wait_for '^question: Vanterlook starting location: .+ Keys: Y Yes, N No; Enter Yes\.$' 20

keys n
wait_for '^answered: No$' 10
# The program writes the answer once the question has gone.
for _ in $(seq 100); do
  [ -f "$dir/run/data/preferences.json" ] && break
  sleep 0.1
done
if [ ! -f "$dir/run/data/preferences.json" ]; then
  DISPLAY=$display xdotool search --onlyvisible --name '^Vanterlook starting location$' >/dev/null 2>&1 &&
    fail "the question is still asked after N"
  fail "the answer to the question was not saved"
fi
grep -q false "$dir/run/data/preferences.json" || fail "the question was not answered with No"

keys Escape
# Held down, a key comes as a burst of the same key: one step.
keys Up Up Up Up Up Up Up Up
sleep 1
keys Up
sleep 1
keys Up
wait_for '^spoken: On Third Avenue$' 20

# The keys a terminal types differently, each heard as the one it stands for.
keys C-k
wait_for '^spoken: Start at PC location is off\.' 10
# Shift+Space: in the demo the summary of the position at once (Space alone
# says the street and the heading).
keys C-Space
wait_for '^spoken: On Third Avenue, heading North\. Near ' 10
keys C-o
wait_for '^spoken: No described place is selected or nearby\.$' 10
keys p
wait_for '^spoken: All POIs: 3 places' 10
keys C-t
wait_for '^spoken: Virtual drives need a real mapped place\.' 10
keys C-e
wait_for '^spoken: Walking route to ' 10
keys Escape

# F1: the user's guide, beside the program as in the package.
keys F1
for _ in $(seq 100); do
  [ -f "$dir/run/data/README.html" ] && break
  sleep 0.1
done
grep -q 'keyboard-first map explorer for Windows\. You walk or drive' "$dir/run/data/README.html" ||
  fail "F1 did not write the user's guide"

keys C-c
wait_for '^Closing Vanterlook\.' 10
for _ in $(seq 300); do
  [ -f "$dir/stty.after" ] && break
  sleep 0.1
done
[ -f "$dir/stty.after" ] || fail "the run command did not end after Ctrl+C"
cmp -s "$dir/stty.before" "$dir/stty.after" || fail "the terminal settings were not restored"
grep -q '"lat":47.6002' "$dir/run/data/session.json" || fail "the session was not saved at the walked position: $(cat "$dir/run/data/session.json" 2>/dev/null)"
n=${display#:}
for _ in $(seq 50); do
  [ ! -e "/tmp/.X$n-lock" ] && break
  sleep 0.1
done
[ ! -e "/tmp/.X$n-lock" ] || fail "the virtual display $display is still running"
echo "run command test passed"
