#!/usr/bin/env bash
# A large folder tree (76 folders of 1,000 files) dropped on the real window with the accessibility
# bridge on (X display, session bus, at-spi bus, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), while an
# assistive client asks the list over the accessibility bus again and again how many children it
# has. Prints how long the rows took, the longest the window left a 10 ms timer waiting, and the
# longest a query of the client's waited for its answer, each against its target.
#
#   bench/scan-accessibility.sh [BUILD_DIR]      (FOLDERS=76 FILES=1000 to change)
set -euo pipefail

if [ "${1:-}" = --in-session ]; then
    shift
    work="$1"
    fail() { echo "scan-accessibility: $*" >&2; exit 1; }
    . "$(dirname "${BASH_SOURCE[0]}")/../tests/support/wait-until.sh"
    a11y="$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress |
        sed -E "s/^\('(.*)',\)$/\1/")"
    call() { # destination, object path, method, arguments...
        local destination="$1" path="$2" method="$3"
        shift 3
        timeout 10 gdbus call --address "$a11y" --dest "$destination" --object-path "$path" --method "$method" "$@"
    }
    children() { call "$1" "$2" org.a11y.atspi.Accessible.GetChildren | grep -o "objectpath '[^']*'" | cut -d"'" -f2; }

    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$driver" run "$work/tree" >"$work/result" &
    driver_pid=$!

    # The program on the accessibility bus: the name whose root is called after it.
    find_program() {
        local name
        for name in $(call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames |
            grep -o "':1\.[0-9]*'" | tr -d "'"); do
            if call "$name" /org/a11y/atspi/accessible/root org.freedesktop.DBus.Properties.Get \
                org.a11y.atspi.Accessible Name 2>/dev/null | grep -q pellucine-scan-bench; then
                program="$name"
                return 0
            fi
        done
        return 1
    }
    # The list: the one child of the window whose role is a table or a tree.
    find_list() {
        local window path
        for window in $(children "$program" /org/a11y/atspi/accessible/root); do
            for path in $(children "$program" "$window"); do
                if call "$program" "$path" org.a11y.atspi.Accessible.GetRoleName | grep -Eq "'(tree table|table|tree)'"; then
                    list="$path"
                    return 0
                fi
            done
        done
        return 1
    }
    wait_until 60 "the program on the accessibility bus" find_program
    wait_until 60 "the list on the accessibility bus" find_list

    : >"$work/tree.go"
    longest=0
    queries=0
    answered=0
    last=""
    while [ ! -e "$work/tree.done" ]; do
        start=$(date +%s%N)
        answer="$(call "$program" "$list" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible \
            ChildCount 2>/dev/null)" && answered=$((answered + 1)) && last="$answer"
        ms=$((($(date +%s%N) - start) / 1000000))
        [ "$ms" -le "$longest" ] || longest=$ms
        queries=$((queries + 1))
    done
    wait "$driver_pid" || fail "the window ended with a failure"
    read -r rows add_ms gap_ms <"$work/result"
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
    echo "rows added:            $rows in $add_ms ms   (target 5000 ms: $(ratio "$add_ms" 5000) of it)"
    echo "window answering:      longest wait $gap_ms ms   (target 100 ms: $(ratio "$gap_ms" 100) of it)"
    echo "accessibility queries: $queries ($answered answered, the last: the list's ChildCount $last), longest $longest ms   (target 500 ms: $(ratio "$longest" 500) of it)"
    exit 0
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
export driver="$build/bench/pellucine-scan-bench"
[ -x "$driver" ] || { echo "missing $driver: build the target pellucine-scan-bench" >&2; exit 1; }
for tool in Xvfb dbus-run-session gdbus; do
    command -v "$tool" >/dev/null || { echo "missing $tool (xvfb, dbus, libglib2.0-bin, at-spi2-core)" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Everything the session makes (bus sockets, settings) stays in the scratch folder.
mkdir -m 0700 "$work/runtime" "$work/home"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME/Desktop"

QT_QPA_PLATFORM=offscreen "$driver" make "$work/tree" "${FOLDERS:-76}" "${FILES:-1000}"

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp &
pids+=($!)
read -r -t 10 display <&"$displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

dbus-run-session -- bash "$0" --in-session "$work" 2> >(grep -Evi "fd limit|activat|SpiRegistry|X connection" >&2)
