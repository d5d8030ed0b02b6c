#!/usr/bin/env bash
# How fast "Stop Converting" ends a run: from the press, while the converter writes an 8192 x 8192
# image, to the closing message, against the converter's own time from SIGTERM to its end.
#
#   bench/stop-latency.sh [BUILD_DIR]      (default: build; ROUNDS=5 to change)
set -euo pipefail

rounds="${ROUNDS:-5}"
source "$(dirname "$0")/window-bench-setup.sh" "${1:-}"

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
