#!/usr/bin/env bash
# Prepares a Debian 12 machine for building, testing and running Vanterlook.
# Idempotent: installs only missing packages and cross-builds the Windows
# libraries only when they are not there yet.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential cmake ninja-build ccache pkg-config git dpkg-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xdotool x11-utils imagemagick tmux
  libcurl4-openssl-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libutf8proc-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev
  clang-format
  nlohmann-json3-dev libsimdjson-dev clang libclang-rt-14-dev
  libmysofa-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Debian's source packages, for cross-building its Linux-only libraries,
# from the same mirrors and suites as this machine's binary packages.
. "$root/tools/apt-sources.sh"
src_list=/etc/apt/sources.list.d/vanterlook-src.sources
need_update=0
src_entries=$(vl_deb_src_sources /etc/apt "$(basename "$src_list")")
if [ -z "$src_entries" ]; then
  if [ -f "$src_list" ]; then
    as_root rm -f "$src_list"
    need_update=1
  fi
elif [ ! -f "$src_list" ] || [ "$(cat "$src_list")" != "$src_entries" ]; then
  printf '%s\n' "$src_entries" | as_root tee "$src_list" >/dev/null
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v lock)" ]; then
  need_update=1
fi
if [ "$need_update" -eq 1 ]; then
  echo "setup: apt-get update"
  as_root apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$root/tools/build-windows-deps.sh"
