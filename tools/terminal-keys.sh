# Sourced by run.sh on a machine without a display: reads key presses from
# the terminal and sends them with xdotool to the Vanterlook window (or to a
# message box of it while one is open).
#
# forward_terminal_keys PID MAIN_WINDOW SCREENSHOT_FILE
#   returns when the program PID has ended, or 10 when the user asked to quit
#   (Ctrl+C, or the terminal went away).

# xdotool name of a single character typed without modifiers; empty when the
# character has none (sent with `xdotool type` instead).
vl_key_name() {
  case "$1" in
    [a-z0-9]) printf '%s' "$1" ;;
    ' ') printf space ;;
    ',') printf comma ;;
    '.') printf period ;;
    '-') printf minus ;;
    '=') printf equal ;;
    '+') printf plus ;;
    '[') printf bracketleft ;;
    ']') printf bracketright ;;
    '/') printf slash ;;
    ';') printf semicolon ;;
    "'") printf apostrophe ;;
    '\') printf backslash ;;
    '`') printf grave ;;
  esac
}

# The modifier prefix of an xterm modifier parameter (1 + shift 1, alt 2, ctrl 4).
vl_modifiers() {
  local m=$(($1 - 1)) out=
  [ "$m" -lt 0 ] && m=0
  (((m & 4) != 0)) && out+=ctrl+
  (((m & 1) != 0)) && out+=shift+
  (((m & 2) != 0)) && out+=alt+
  printf '%s' "$out"
}

# One byte from the terminal within SECONDS; status 1 on time-out or end.
# A NUL byte (Ctrl+Space) reads as the empty string.
vl_read_byte() {
  IFS= read -r -s -n1 -d '' -t "$1" vl_byte
}

# Keys of the guide that an ordinary terminal (xterm, tmux, the Linux
# console) cannot tell apart from others, and the control key that sends
# each here instead: Shift+Space reads as Space, Ctrl+Enter as Enter, Ctrl+I
# as Tab, Ctrl+Shift+L as Ctrl+L; the Linux console sends Shift+Tab as Tab.
vl_key_legend() {
  echo "Keys a terminal cannot send: Ctrl+Space for Shift+Space, Ctrl+E for Ctrl+Enter, Ctrl+T for Ctrl+Shift+Enter, Ctrl+O for Ctrl+I, Ctrl+K for Ctrl+Shift+L, Ctrl+P for Shift+Tab."
}

# The key of an escape sequence whose introducer (ESC) was just read;
# prints an xdotool key sequence, or nothing for a sequence we do not know.
vl_escape_sequence() {
  if ! vl_read_byte 0.05; then
    printf Escape
    return
  fi
  local intro=$vl_byte
  case "$intro" in
    '[' | O) ;;
    $'\e') printf Escape ;;
    *)
      # Alt with a character: ESC then the character.
      local name
      case "$intro" in
        [A-Z]) printf 'alt+shift+%s' "${intro,,}" ;;
        $'\r') printf alt+Return ;;
        $'\x7f') printf alt+BackSpace ;;
        *)
          name=$(vl_key_name "$intro")
          [ -n "$name" ] && printf 'alt+%s' "$name"
          ;;
      esac
      return
      ;;
  esac
  # CSI or SS3: parameters, then one final byte.
  local params= final=
  while vl_read_byte 0.05; do
    case "$vl_byte" in
      [0-9\;]) params+=$vl_byte ;;
      '[')
        # Linux console function keys: ESC [ [ A..E.
        if [ -z "$params" ] && vl_read_byte 0.05; then
          case "$vl_byte" in A) printf F1 ;; B) printf F2 ;; C) printf F3 ;; D) printf F4 ;; E) printf F5 ;; esac
        fi
        return
        ;;
      *)
        final=$vl_byte
        break
        ;;
    esac
  done
  local first=${params%%;*} mod=1
  [[ "$params" == *';'* ]] && mod=${params#*;} && mod=${mod%%;*}
  [ -z "$first" ] && first=1
  local key=
  case "$final" in
    A) key=Up ;;
    B) key=Down ;;
    C) key=Right ;;
    D) key=Left ;;
    H) key=Home ;;
    F) key=End ;;
    P) key=F1 ;;
    Q) key=F2 ;;
    R) key=F3 ;;
    S) key=F4 ;;
    Z)
      printf shift+Tab
      return
      ;;
    '~')
      case "$first" in
        1 | 7) key=Home ;;
        2) key=Insert ;;
        3) key=Delete ;;
        4 | 8) key=End ;;
        5) key=Prior ;;
        6) key=Next ;;
        11) key=F1 ;; 12) key=F2 ;; 13) key=F3 ;; 14) key=F4 ;; 15) key=F5 ;;
        17) key=F6 ;; 18) key=F7 ;; 19) key=F8 ;; 20) key=F9 ;; 21) key=F10 ;;
        23) key=F11 ;; 24) key=F12 ;;
        27)
          # xterm's modifyOtherKeys: ESC [ 27 ; modifier ; code ~
          local rest=${params#27;}
          mod=${rest%%;*}
          key=$(vl_code_key "${rest#*;}")
          ;;
      esac
      ;;
    u)
      # The "CSI u" form: ESC [ code ; modifier u
      key=$(vl_code_key "$first")
      ;;
  esac
  [ -n "$key" ] && printf '%s%s' "$(vl_modifiers "$mod")" "$key"
}

# The key of a character code of the "CSI u" and modifyOtherKeys forms.
vl_code_key() {
  case "$1" in
    9) printf Tab ;;
    13) printf Return ;;
    27) printf Escape ;;
    32) printf space ;;
    127) printf BackSpace ;;
    *)
      if [ "$1" -ge 33 ] 2>/dev/null && [ "$1" -le 126 ]; then
        local c
        c=$(printf "\\$(printf '%03o' "$1")")
        case "$c" in
          [A-Z]) printf 'shift+%s' "${c,,}" ;;
          *) vl_key_name "$c" ;;
        esac
      fi
      ;;
  esac
}

# The window that takes keys now: a message box of the program while one is
# shown, else the main window.
vl_key_target() {
  local main=$1 w
  for w in $(xdotool search --onlyvisible --classname vanterlook.exe 2>/dev/null); do
    if [ "$w" != "$main" ]; then
      printf '%s' "$w"
      return
    fi
  done
  printf '%s' "$main"
}

vl_send_keys() { # main-window xdotool-arguments...
  local main=$1 target
  shift
  target=$(vl_key_target "$main")
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$target" ] || xdotool windowfocus --sync "$target" 2>/dev/null || true
  xdotool "$@" 2>/dev/null || true
}

# The key that the byte $1 starts, reading the rest of its sequence from
# standard input: an xdotool key, "text:CHARACTERS", "quit", or nothing for
# a sequence we do not know.
vl_key_from() {
  local b=$1
  case "$b" in
    '') printf shift+space ;;
    $'\x05') printf ctrl+Return ;;
    $'\x14') printf ctrl+shift+Return ;;
    $'\x0f') printf ctrl+i ;;
    $'\x0b') printf ctrl+shift+l ;;
    $'\x10') printf shift+Tab ;;
    $'\x03') printf quit ;;
    $'\e') vl_escape_sequence ;;
    $'\r' | $'\n') printf Return ;;
    $'\t') printf Tab ;;
    $'\x7f' | $'\x08') printf BackSpace ;;
    [A-Z]) printf 'shift+%s' "${b,,}" ;;
    [$'\x01'-$'\x1a'])
      local letters=abcdefghijklmnopqrstuvwxyz code
      code=$(printf '%d' "'$b")
      printf 'ctrl+%s' "${letters:code-1:1}"
      ;;
    *)
      local name
      name=$(vl_key_name "$b")
      if [ -n "$name" ]; then
        printf '%s' "$name"
        return
      fi
      # Other characters (punctuation with Shift, letters beyond ASCII) are
      # typed as text: the lead byte of UTF-8 says how many bytes follow.
      local lead more=0 text=$b
      lead=$(printf '%d' "'$b" 2>/dev/null) || lead=0
      ((lead < 0)) && lead=$((lead + 256))
      if ((lead >= 0xf0)); then more=3; elif ((lead >= 0xe0)); then more=2; elif ((lead >= 0xc0)); then more=1; fi
      while ((more > 0)) && vl_read_byte 0.05; do
        text+=$vl_byte
        more=$((more - 1))
      done
      ((lead >= 0x20 && lead != 0x7f)) && printf 'text:%s' "$text"
      ;;
  esac
}

# A terminal reports a held key as the same key again and again, the first
# repeat after a delay (X: 660 ms, the Linux console: 250 ms), the next ones
# every few tens of milliseconds. Its window discards such repeats, so here
# they are dropped too: the same key within this many microseconds of the
# last one is a repeat, and so is one within the longer span when more of it
# follow within the shorter.
vl_repeat_us=120000
vl_first_repeat_us=800000

# The next key (as vl_key_from gives it) into vl_key, the one read ahead
# first; status 1 on time-out, 2 at the end of input.
vl_next_key() { # seconds
  if [ -n "${vl_ahead_set:-}" ]; then
    vl_key=$vl_ahead
    vl_ahead_set=
    return 0
  fi
  # Input already waiting came while the last key was being handled.
  vl_key_waiting=
  read -r -t 0 && vl_key_waiting=1
  vl_read_byte "$1"
  local status=$?
  if [ "$status" -ne 0 ]; then
    [ "$status" -gt 128 ] && return 1
    return 2
  fi
  # When it came, before the rest of its sequence is read.
  vl_key_us=${EPOCHREALTIME/./}
  vl_key=$(vl_key_from "$vl_byte")
  return 0
}

forward_terminal_keys() { # pid main-window screenshot-file
  local pid=$1 main=$2 shot=$3 key status now wait
  local last_key= last_us=0
  # Bytes, whatever the terminal's locale.
  local LC_ALL=C
  # Should a signal key still reach us, it quits the same way.
  vl_quit_requested=
  vl_ahead_set=
  trap 'vl_quit_requested=1' INT TERM HUP
  trap '' QUIT TSTP
  while kill -0 "$pid" 2>/dev/null; do
    vl_next_key 0.2
    status=$?
    [ -n "$vl_quit_requested" ] && return 10
    # Time-out: keep watching the program; end of input: the terminal is gone.
    [ "$status" -eq 1 ] && continue
    [ "$status" -eq 2 ] && return 10
    key=$vl_key
    [ "$key" = quit ] && return 10
    [ -z "$key" ] && continue
    now=$vl_key_us
    # last_us: when this loop went back to waiting after the last key, so
    # that repeats which came while it was handled count as repeats.
    if [ "$key" = "$last_key" ] && [ -n "$vl_key_waiting" ]; then
      continue
    fi
    if [ "$key" = "$last_key" ] && ((now - last_us < vl_repeat_us)); then
      last_us=${EPOCHREALTIME/./}
      continue
    fi
    if [ "$key" = "$last_key" ] && ((now - last_us < vl_first_repeat_us)); then
      printf -v wait '0.%06d' "$vl_repeat_us"
      vl_next_key "$wait"
      status=$?
      # The end of input is seen once this key is sent.
      [ "$status" -eq 2 ] && vl_ahead=quit && vl_ahead_set=1
      if [ "$status" -eq 0 ]; then
        if [ "$vl_key" = "$key" ]; then
          last_us=${EPOCHREALTIME/./}
          continue
        fi
        vl_ahead=$vl_key
        vl_ahead_set=1
      fi
    fi
    last_key=$key
    case "$key" in
      F12)
        if import -window root "$shot" >/dev/null 2>&1; then
          echo "Screenshot saved to $shot"
        else
          echo "The screenshot could not be saved."
        fi
        ;;
      text:*) LC_ALL=C.UTF-8 vl_send_keys "$main" type -- "${key#text:}" ;;
      *) vl_send_keys "$main" key "$key" ;;
    esac
    last_us=${EPOCHREALTIME/./}
  done
  return 0
}
