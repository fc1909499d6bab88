#!/usr/bin/env bash
# The run command on a machine without a display, driven from a terminal
# (a tmux pane): the start-location question answered with N, Escape and Up
# walk the demo, Ctrl+C ends the program with the session saved, the
# virtual display gone and the terminal as it was.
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

keys n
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
keys Up
keys Up
keys Up
wait_for '^spoken: On Third Avenue$' 20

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
