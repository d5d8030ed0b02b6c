#!/usr/bin/env bash
# How fast "Stop Converting" ends a run: from the press, while the converter writes an 8192 x 8192
# image, to the closing message, against the converter's own time from SIGTERM to its end.
#
#   bench/stop-latency.sh [BUILD_DIR]      (default: build; ROUNDS=5 to change)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${ROUNDS:-5}"
converter="$build/bin/pellucine-convert"
driver="$build/bench/pellucine-window-bench"
for program in "$converter" "$driver"; do
    [ -x "$program" ] || { echo "missing $program: build the targets pellucine-convert and pellucine-window-bench" >&2; exit 1; }
done

export QT_QPA_PLATFORM=offscreen
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

results="$work/results"
for _ in $(seq "$rounds"); do
    "$driver" stop "$work/in" "$converter" >>"$results"
done
median() { cut -d' ' -f"$1" "$results" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
window=$(median 1)
direct=$(median 2)

awk -v rounds="$rounds" -v window="$window" -v direct="$direct" 'BEGIN {
    printf "rounds: %d (medians)\n", rounds
    printf "stop to closing message:   %5d ms\n", window
    printf "converter, SIGTERM to end: %5d ms\n", direct
    printf "the window'"'"'s own part:     %5d ms (target < 100)\n", window - direct
    exit window - direct < 100 ? 0 : 1
}'
