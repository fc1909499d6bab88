#!/usr/bin/env bash
# Runs a Windows program under the project's Wine prefix (the CTest emulator
# of the Windows build).
set -euo pipefail
vl_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$vl_root/tools/wine-env.sh"
vl_wine_prefix
exec wine "$@"
