#!/usr/bin/env bash
# The window's own cost per file in a conversion run: "Start Converting" in the real window
# (offscreen) against the same converter started directly on the same files, from a shell loop
# and from a bare start-and-wait loop. A shell forks itself for every file, which can cost more
# than the whole window does, so the bare loop is the baseline the target is checked against.
#
#   bench/window-overhead.sh [BUILD_DIR]      (default: build; COUNT=500 ROUNDS=3 to change)
set -euo pipefail

count="${COUNT:-500}"
rounds="${ROUNDS:-3}"
source "$(dirname "$0")/window-bench-setup.sh" "${1:-}"
"$driver" make "$work/in" "$count"

now_ns() { date +%s%N; }

shell_loop_ms() {
    rm -f "$work"/in/*.tiff
    local start end
    start=$(now_ns)
    for input in "$work"/in/*.tga; do
        "$converter" -out tiff -o "${input%.tga}.tiff" "$input"
    done
    end=$(now_ns)
    echo $(((end - start) / 1000000))
}

direct_ms() {
    rm -f "$work"/in/*.tiff
    "$driver" direct "$work/in" "$converter"
}

window_ms() {
    rm -f "$work"/in/*.tiff
    "$driver" run "$work/in"
}

# The best of a few rounds: the machine is shared, and the slow rounds measure the neighbours.
best() {
    local best="" ms
    for _ in $(seq "$rounds"); do
        ms=$("$@")
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}

shell=$(best shell_loop_ms)
direct=$(best direct_ms)
window=$(best window_ms)
converted=$(ls "$work"/in/*.tiff | wc -l)
[ "$converted" -eq "$count" ] || { echo "only $converted of $count files converted" >&2; exit 1; }

awk -v n="$count" -v rounds="$rounds" -v shell="$shell" -v direct="$direct" -v window="$window" 'BEGIN {
    printf "files: %d, best of %d rounds each\n", n, rounds
    printf "shell loop:        %6d ms  %6.2f ms per file\n", shell, shell / n
    printf "start-and-wait:    %6d ms  %6.2f ms per file\n", direct, direct / n
    printf "window run:        %6d ms  %6.2f ms per file\n", window, window / n
    printf "window overhead:   %6.2f ms per file over the shell loop\n", (window - shell) / n
    overhead = (window - direct) / n
    printf "window overhead:   %6.2f ms per file over start-and-wait (target < 5)\n", overhead
    exit overhead < 5 ? 0 : 1
}'
