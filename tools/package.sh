#!/usr/bin/env bash
# Builds what a user copies to a Windows PC: the optimised vanterlook.exe,
# stripped, with the user's guide as README.md (the file F1 opens, the same
# text the program has built in) and its companion documents, in
#   build/package/vanterlook-<version>.zip
# The symbols stripped from it are kept beside it, in
# build/package/vanterlook.exe.debug, for reading crash reports; the
# stripped build/package/vanterlook.exe points to that file.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.ccache}
# Paths relative to the checkout, so that a clone elsewhere hits the cache too.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
"$root/tools/setup.sh"
build=build/windows-release
out=build/package
triple=x86_64-w64-mingw32

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_BUILD_TESTS=OFF -DVL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vanterlook
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/zip"
"$triple-objcopy" --only-keep-debug "$build/bin/vanterlook.exe" "$out/vanterlook.exe.debug"
"$triple-strip" --strip-all -o "$out/vanterlook.exe" "$build/bin/vanterlook.exe"
(cd "$out" && "$triple-objcopy" --add-gnu-debuglink=vanterlook.exe.debug vanterlook.exe)
cp "$out/vanterlook.exe" "$out/zip/"
cp assets/user_guide.md "$out/zip/README.md"
companions=(services_privacy_build.md audio_model.md cabin_recording.md)
for doc in "${companions[@]}"; do cp "assets/$doc" "$out/zip/"; done
zip=vanterlook-$version.zip
(cd "$out/zip" && cmake -E tar cf "../$zip" --format=zip vanterlook.exe README.md "${companions[@]}")
rm -rf "$out/zip"
echo "package: $out/$zip ($(du -h "$out/vanterlook.exe" | cut -f1) program; symbols in $out/vanterlook.exe.debug)"
