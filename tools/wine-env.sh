# Sourced by the Wine scripts: a private, quiet Wine prefix under build/,
# created once and reused.
vl_root=${vl_root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${VL_WINEPREFIX:-$vl_root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts in a headless prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64

vl_wine_prefix() {
  if [ ! -f "$WINEPREFIX/.vanterlook-ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Tests start in parallel: one of them creates the prefix, the others wait.
    (
      flock 9
      if [ ! -f "$WINEPREFIX/.vanterlook-ready" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 9>&- || true
        wineserver -w 9>&- || true
        touch "$WINEPREFIX/.vanterlook-ready"
      fi
    ) 9>"$WINEPREFIX.lock"
  fi
  vl_wine_server
}

# The Wine program that finds no wine server starts it and the prefix's
# services, and they keep that program's standard error open for as long as
# they run: CTest would wait for them before it saw that test end. So the
# server and the services are started here, on /dev/null, and outlast short
# pauses between tests.
vl_wine_server() {
  (
    flock 8
    # Exits with 2, doing nothing, while a server for the prefix runs.
    if wineserver -p30 </dev/null >/dev/null 2>&1 8>&-; then
      wine wineboot </dev/null >/dev/null 2>&1 8>&- || true
    fi
    vl_desktop_keeper
  ) 8>"$WINEPREFIX.server.lock"
}

# Wine closes the desktop a second after its last program ends, and a
# program started while it closes dies before it runs. A test run names a
# keeper (tests/e2e/desktop_keeper) in VL_DESKTOP_KEEPER: it holds the
# desktop open, on the run's display, for as long as the server lives.
vl_desktop_keeper() {
  [ -n "${VL_DESKTOP_KEEPER:-}" ] && [ -n "${DISPLAY:-}" ] && [ -f "$VL_DESKTOP_KEEPER" ] || return 0
  local pid
  pid=$(cat "$WINEPREFIX.keeper.pid" 2>/dev/null || true)
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && return 0
  wine "$VL_DESKTOP_KEEPER" </dev/null >/dev/null 2>&1 8>&- &
  echo "$!" >"$WINEPREFIX.keeper.pid"
}
