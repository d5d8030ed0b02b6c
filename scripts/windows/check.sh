#!/usr/bin/env bash
# Runs the Windows build's checks under wine, after build.sh: the converter's test suite; then the zip
# unpacked as a user would, its real window run offscreen over the samples, and the TIFFs it wrote
# compared byte for byte with the Linux converter's. A picture of the window after the run is left in
# build-windows/window-after-run.png.
#
#   scripts/windows/check.sh PATH/TO/LINUX/pellucine-convert
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build-windows"
linux_converter="$(realpath "$1")"
qt="$(ls -d "$out"/qt-*-mingw-w64-x86_64 2>/dev/null | head -n1)"
zip="$(ls "$out"/Pellucine-*-windows-x64.zip 2>/dev/null | head -n1)"

# A wine prefix of the build's own; no Mono or Gecko, which it would offer to download.
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "-- A wine prefix"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
milliseconds() { echo $(($(date +%s%N) / 1000000)); }
took() { echo "   took $(( $(milliseconds) - $1 )) ms"; }

echo "-- The converter's tests under wine"
start="$(milliseconds)"
ctest --test-dir "$out/build" --output-on-failure --parallel "$(nproc)"
took "$start"

echo "-- The same bytes as the Linux converter's, for every fixture and sample"
start="$(milliseconds)"
"$root/converter/tests/same-bytes-windows.sh" "$linux_converter" "$out/build/bin/pellucine-convert.exe"
took "$start"

if [ ! -f "$out/build/bin/pellucine-window-check.exe" ] || [ -z "$zip" ]; then
    echo "-- The real window's check is not run: this build is the converter's alone (build.sh says why)"
    exit 0
fi
echo "-- The real window from the zip, offscreen: the samples converted in a real run"
work="$(mktemp -d "$out/window-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
program="$(ls -d "$work"/Pellucine-*)"
# Beside what the zip holds: the check itself, Qt Test, and the offscreen platform.
cp "$out/build/bin/pellucine-window-check.exe" "$qt/bin/Qt6Test.dll" "$program/"
cp "$qt/plugins/platforms/qoffscreen.dll" "$program/platforms/"
start="$(milliseconds)"
wine "$program/pellucine-window-check.exe" -platform offscreen 'Z:'"$work/out" 'Z:'"$out/window-after-run.png"
took "$start"
count=0
for sample in "$program"/Samples/*.tga; do
    name="$(basename "$sample" .tga)"
    "$linux_converter" -o "$work/linux-$name.tiff" "$sample"
    cmp "$work/linux-$name.tiff" "$work/out/$name.tiff" || { echo "check: $name.tiff differs from Linux's" >&2; exit 1; }
    count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "check: no samples in the zip" >&2; exit 1; }
echo "   $count samples: the window's TIFFs are the Linux converter's, byte for byte"
