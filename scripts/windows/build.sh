#!/usr/bin/env bash
# Cross-builds Pellucine for 64-bit Windows into build-windows/: the libraries from Debian's sources
# (build-deps.sh), Qt for mingw (the prebuilt copy in ../shared/windows/, or build-qt.sh), both programs
# and the tests, and ends with build-windows/Pellucine-<version>-windows-x64.zip.
#
#   scripts/windows/build.sh                   all of it
#   scripts/windows/build.sh --converter-only  the converter and its tests: no Qt, no zip
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/scripts/windows"
out="$root/build-windows"
source "$here/versions.sh"
converter_only=false
[ "${1:-}" = --converter-only ] && converter_only=true

"$here/setup-debian.sh"
mkdir -p "$out"
echo "-- Libraries from Debian's sources"
"$here/build-deps.sh" "$out/deps"
deps="$out/deps/prefix"

if $converter_only; then
    cmake -S "$root" -B "$out/converter" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" \
        -DPELLUCINE_WINDOWS_PREFIX="$deps" -DCMAKE_PREFIX_PATH="$deps" -DCMAKE_BUILD_TYPE=Release \
        -DPELLUCINE_CONVERTER_ONLY=ON -DBUILD_TESTING=ON >/dev/null
    cmake --build "$out/converter" --parallel "$(nproc)"
    exit 0
fi

echo "-- Qt $pellucine_windows_qt_version for mingw"
qt="$("$here/qt-prefix.sh" "$out")"

cmake -S "$root" -B "$out/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DCMAKE_PREFIX_PATH="$deps" -DCMAKE_FIND_ROOT_PATH="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$out/build" --parallel "$(nproc)"

echo "-- The zip"
"$here/make-zip.sh" "$out/build" "$qt" "$out"
