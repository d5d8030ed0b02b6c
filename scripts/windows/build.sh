#!/usr/bin/env bash
# Cross-builds Pellucine for 64-bit Windows into build-windows/: the libraries from Debian's sources
# (build-deps.sh), Qt for mingw (qt-prefix.sh), both programs and the tests, and ends with
# build-windows/Pellucine-<version>-windows-x64.zip.
#
#   scripts/windows/build.sh                   all of it
#   scripts/windows/build.sh --converter-only  the converter and its tests: no Qt, no window, no zip
#
# In CI, where no Qt for mingw is at hand (no prebuilt copy, none made before), building one would take
# most of the run's time: the build is the converter's alone then, and says so.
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

if ! $converter_only && [ "${CI:-}" = true ] && ! "$here/qt-prefix.sh" "$out" --available; then
    echo "-- No Qt for mingw here (see scripts/windows/qt-prefix.sh): the converter alone is built and checked"
    converter_only=true
fi

if $converter_only; then
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" -DPELLUCINE_WINDOWS_PREFIX="$deps"
        -DPELLUCINE_CONVERTER_ONLY=ON)
else
    echo "-- Qt $pellucine_windows_qt_version for mingw"
    qt="$("$here/qt-prefix.sh" "$out")"
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_HOST_PATH=/usr
        -DCMAKE_FIND_ROOT_PATH="$deps" -DPELLUCINE_CONVERTER_ONLY=OFF)
fi
echo "-- Both programs and the tests"
cmake -S "$root" -B "$out/build" -G Ninja "${toolchain[@]}" -DCMAKE_PREFIX_PATH="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$out/build" --parallel "$(nproc)"
$converter_only && exit 0

echo "-- The zip"
"$here/make-zip.sh" "$out/build" "$qt" "$out"
