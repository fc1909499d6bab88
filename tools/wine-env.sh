# Sourced by the Wine scripts: a private, quiet Wine prefix under build/,
# created once and reused.
vl_root=${vl_root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${VL_WINEPREFIX:-$vl_root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts in a headless prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64

vl_wine_prefix() {
  [ -f "$WINEPREFIX/.vanterlook-ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Tests start in parallel: one of them creates the prefix, the others wait.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.vanterlook-ready" ]; then
      mkdir -p "$WINEPREFIX"
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
      touch "$WINEPREFIX/.vanterlook-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}
