#!/usr/bin/env bash
# Starts the real program under a virtual X server, with a throwaway settings folder, and saves
# a PNG of its window: docs/window.png, or the path given as the first argument.
#
#   scripts/screenshot.sh --palettes FOLDER   the window as the contrast test renders it, in Fusion's
#                                             light palette and in a dark one: FOLDER/window-*.png
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

if [ "${1:-}" = --palettes ]; then
    folder="$(realpath -m "${2:?usage: scripts/screenshot.sh --palettes FOLDER}")"
    [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=ON >/dev/null
    cmake --build "$build" --target app_tests >/dev/null
    mkdir -p "$folder"
    PELLUCINE_RENDERINGS="$folder" QT_QPA_PLATFORM=offscreen "$build/app/app_tests" \
        --gtest_filter='Palettes/CaptionContrastTest.*' >/dev/null
    ls "$folder"/window-*.png
    exit 0
fi
output="$(realpath -m "${1:-$root/docs/window.png}")"

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pellucine >/dev/null
mkdir -p "$(dirname "$output")"

settings="$(mktemp -d)"
trap 'rm -rf "$settings"' EXIT

# Runs inside the virtual X server: start the program, wait for its window, capture it.
capture='
program="$1" output="$2" window=""
"$program" &
pid=$!
for _ in $(seq 100); do
    window="$(xdotool search --onlyvisible --name "^Pellucine$" 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    kill "$pid"
    echo "The window did not show" >&2
    exit 1
fi
sleep 1 # let the first paint finish
import -window "$window" "$output"
kill "$pid"
'
XDG_CONFIG_HOME="$settings" xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" \
    bash -c "$capture" capture "$build/bin/pellucine" "$output"
echo "$output"
