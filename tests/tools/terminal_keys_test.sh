#!/usr/bin/env bash
# The keys the headless run command sends for what a terminal reports.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
keys="perl $root/tools/terminal-keys.pl"
export LC_ALL=C

failures=0
input=$(mktemp)
trap 'rm -f "$input"' EXIT
# From a file, so that no byte of a sequence is late, however busy the machine.
check() { # printf-bytes expected
  local got
  printf "$1" >"$input"
  got=$($keys decode <"$input")
  if [ "$got" != "$2" ]; then
    echo "FAIL: $(printf '%q' "$(printf "$1")") gave '$got', expected '$2'"
    failures=$((failures + 1))
  fi
}

check 'w' w
check 'W' shift+w
check '7' 7
check ' ' space
check '\r' Return
check '\n' Return
check '\t' Tab
check '\x7f' BackSpace
check '\x03' quit
check '\x06' ctrl+f
check '\x0c' ctrl+l
check ',' comma
check '+' plus
check '[' bracketleft
check '?' 'text:?'
check '\xc3\xa9' 'text:é'
check '\e' Escape
check '\e[A' Up
check '\eOB' Down
check '\e[1;2C' shift+Right
check '\e[1;5D' ctrl+Left
check '\e[1;6A' ctrl+shift+Up
check '\e[H' Home
check '\e[4~' End
check '\e[5~' Prior
check '\e[6;5~' ctrl+Next
check '\e[Z' shift+Tab
check '\eOP' F1
check '\e[1;2S' shift+F4
check '\e[15~' F5
check '\e[24~' F12
check '\e[[A' F1
check '\e[1;3S' alt+F4
check '\ex' alt+x
check '\eX' alt+shift+x
check '\e[13;5u' ctrl+Return
check '\e[27;5;13~' ctrl+Return
check '\e[102;5u' ctrl+f
check '\e[99~' ''
# The guide's keys that a terminal cannot send as they are, by the control
# keys the legend names.
check '\x00' shift+space
check '\x05' ctrl+Return
check '\x14' ctrl+shift+Return
check '\x0f' ctrl+i
check '\x0b' ctrl+shift+l
check '\x10' shift+Tab
legend=$($keys legend)
for spelling in 'Ctrl+Space for Shift+Space' 'Ctrl+E for Ctrl+Enter' 'Ctrl+T for Ctrl+Shift+Enter' \
  'Ctrl+O for Ctrl+I' 'Ctrl+K for Ctrl+Shift+L' 'Ctrl+P for Shift+Tab'; do
  if [[ "$legend" != *"$spelling"* ]]; then
    echo "FAIL: the legend does not say '$spelling': $legend"
    failures=$((failures + 1))
  fi
done

# A held key, as a terminal repeats it, is sent once; presses of a key a
# third of a second apart are each sent, and another key in between ends a
# hold. A sequence split by a slow terminal is still one key.
held() { # name expected-keys feeder...
  local name=$1 expected=$2
  shift 2
  local got
  got=$("$@" | $keys decode | paste -sd' ')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $name sent '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}
burst() { printf 'wwwwwwww'; }
first_repeat_late() { printf w; sleep 0.4; printf 'wwwwww'; }
# The reader is given time to start first, so that what is timed is the
# gap between presses, not its start-up on a busy machine.
apart() { sleep 1; printf w; sleep 0.3; printf w; sleep 0.3; printf w; }
other_key() { printf 'www'; printf e; printf 'ww'; }
split_sequence() { printf '\e['; sleep 0.3; printf 'D'; }
marked_repeat() { printf '\e[97u\e[97;1:2u\e[97;1:2u\e[97;1:3u'; }
held "a burst of repeats" "w" burst
held "repeats after the first delay" "w" first_repeat_late
held "presses 0.3 seconds apart" "w w w" apart
held "another key between" "w e w" other_key
held "a sequence split in two" "Left" split_sequence
held "repeats the terminal marks" "a" marked_repeat

[ "$failures" -eq 0 ] && echo "terminal keys: all passed"
exit $((failures > 0))
