# Sourced by the window's benchmarks with the build folder as $1: finds the converter and the
# window driver there, and gives them an offscreen display and a scratch folder, $work, that goes
# when the benchmark ends.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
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
