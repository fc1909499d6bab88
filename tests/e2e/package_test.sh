#!/usr/bin/env bash
# package_test.sh: what tools/package.sh made. The zip holds exactly
# vanterlook.exe, the user's guide as README.md (the program's built-in
# text) and its companion documents, whose relative links name files of the
# zip; the program in it carries no debug information, its symbols lie
# beside it; and the unpacked folder starts under Wine, speaks, shows the
# guide on F1 and ends cleanly (scenarios/packaged_start.sh).
set -euo pipefail
vl_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$vl_root"
triple=x86_64-w64-mingw32
fail() {
  echo "package test: FAIL: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(Vanterlook VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
zip=build/package/vanterlook-$version.zip
[ -f "$zip" ] || fail "no $zip (run tools/package.sh)"
names=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
companions="audio_model.md cabin_recording.md services_privacy_build.md"
[ "$names" = "README.md $companions vanterlook.exe " ] || fail "the zip holds: $names"

mkdir -p build/e2e
dir=$(mktemp -d build/e2e/package.XXXXXX)
trap 'rm -rf "$dir"' EXIT
(cd "$dir" && cmake -E tar xf "../../../$zip")
cmp -s "$dir/README.md" assets/user_guide.md || fail "the zip's README.md is not the built-in guide"
for doc in $companions; do
  cmp -s "$dir/$doc" "assets/$doc" || fail "the zip's $doc is not assets/$doc"
  # Inline links, the only kind these documents use; F1's page checks the guide's.
  for target in $(grep -o '](\([^)]*\))' "$dir/$doc" | sed 's/^](//; s/)$//'); do
    case $target in
      http:* | https:* | mailto:* | '#'*) continue ;;
    esac
    [ -f "$dir/${target%%#*}" ] || fail "$doc links to $target, which is not in the zip"
  done
done
"$triple-objdump" -h "$dir/vanterlook.exe" | grep -q '\.debug_' && fail "the packaged program has debug information"
"$triple-objdump" -h build/package/vanterlook.exe.debug | grep -q '\.debug_info' ||
  fail "no symbols in build/package/vanterlook.exe.debug"

VL_WINDOWS_BIN=$vl_root/$dir bash tests/e2e/run_scenario.sh tests/e2e/scenarios/packaged_start.sh
echo "package test: $zip passed"
