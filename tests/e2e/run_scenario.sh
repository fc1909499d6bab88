#!/usr/bin/env bash
# run_scenario.sh SCENARIO_FILE: one end-to-end scenario under Wine.
set -euo pipefail
vl_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$vl_root/tools/wine-env.sh"
. "$vl_root/tests/e2e/lib.sh"
. "$1"
e2e_setup "$(basename "$1" .sh)"
# After the display is chosen: Wine's own programs that this starts take it.
vl_wine_prefix
scenario
echo "e2e: $(basename "$1" .sh) passed"
