#!/usr/bin/env bash
# The window's run against the batch form on the same files, side by side: "Start Converting" in the
# real window (offscreen, subfolders kept, as -d mirrors a tree), timed from the press to the closing
# message once the window has shown itself, against `pellucine-convert -d`. Prints each case's times,
# their ratio against its target, and the peak memory of the window and its converter on the
# realistic tree, from a run of its own. Takes a few minutes on two cores.
#
#   bench/window-vs-batch.sh [BUILD_DIR]      (default: build; ROUNDS=2 to change)
set -euo pipefail

rounds="${ROUNDS:-2}"
source "$(dirname "$0")/window-bench-setup.sh" "${1:-}"

now_ns() { date +%s%N; }

batch_ms() { # folder, compression
    rm -rf "$work/out"
    local start end
    start=$(now_ns)
    "$converter" -out tiff -c "$2" -d "$work/out" "$1"
    end=$(now_ns)
    echo $(((end - start) / 1000000))
}

window_run() { # folder, compression[, peak]: "ms", or with peak "window-KiB converter-KiB"
    rm -rf "$work/out"
    mkdir -p "$work/out"
    "$driver" run-into "$1" "$work/out" "$2" ${3:+"$3"}
}

# The best of a few rounds of each, taken in turn: the machine is shared.
compare() { # label, folder, compression, target
    local batch="" window="" ms
    for _ in $(seq "$rounds"); do
        ms=$(batch_ms "$2" "$3")
        if [ -z "$batch" ] || [ "$ms" -lt "$batch" ]; then batch=$ms; fi
        ms=$(window_run "$2" "$3")
        if [ -z "$window" ] || [ "$ms" -lt "$window" ]; then window=$ms; fi
    done
    awk -v label="$1" -v batch="$batch" -v window="$window" -v target="$4" 'BEGIN {
        ratio = window / (batch > 0 ? batch : 1)
        printf "%-38s batch %7d ms  window %7d ms  window/batch %5.2f  (target <= %g: %s)\n",
               label, batch, window, ratio, target, ratio <= target ? "met" : "NOT met"
    }'
}

"$driver" make-sized "$work/small" 2000 128
"$driver" make-tree "$work/tree"
"$driver" make-sized "$work/large" 8 4096

echo "best of $rounds rounds each, $(nproc) cores"
compare "2,000 files of 128x128" "$work/small" none 3
compare "realistic tree (1,000 files, 32-1024)" "$work/tree" none 1.3
# The memory from a run of its own: the thread that samples it would slow a timed run.
read -r window_kib converter_kib <<<"$(window_run "$work/tree" none peak)"
compare "8 files of 4096x4096, Deflate" "$work/large" deflate 1.2
awk -v w="$window_kib" -v c="$converter_kib" 'BEGIN {
    total = (w + c) / 1024
    printf "peak RSS on the realistic tree: window %.1f MiB + converter %.1f MiB = %.1f MiB  (target < 100: %s)\n",
           w / 1024, c / 1024, total, total < 100 ? "met" : "NOT met"
}'
