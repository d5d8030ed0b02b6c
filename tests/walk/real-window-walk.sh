#!/usr/bin/env bash
# A user's walk through the real window under Xvfb, as at the first start on a fresh account (a
# home with no Desktop folder): load the samples, start converting into the output folder the
# window offers, wait for the closing message, and check that every sample became a TIFF that
# libtiff decodes. Screenshots of the window before and after the run land in the
# folder given as $2 (default: a temporary folder, printed at the end).
#
#   tests/walk/real-window-walk.sh [path/to/pellucine] [screenshot-folder]
set -euo pipefail

program="$(command -v "${1:-pellucine}")"
shots="${2:-}"
work="$(mktemp -d)"
keep_work=""
[ -n "$shots" ] || { shots="$work/screenshots"; keep_work=1; }
mkdir -p "$shots" "$work/config" "$work/home"
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" TMPDIR="$work"
unset QT_QPA_PLATFORM

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    # The scratch folder goes unless the screenshots were left in it to be looked at.
    [ -z "$keep_work" ] && rm -rf "$work"
    return 0
}
trap cleanup EXIT

fail() {
    echo "walk: $*" >&2
    [ -n "${window:-}" ] && import -window root "$shots/failure.png" 2>/dev/null || true
    exit 1
}

# A display of our own; -displayfd picks a free number.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp &
pids+=($!)
read -r -t 10 display <&"$displayfd" || fail "Xvfb did not start"
export DISPLAY=":$display"

"$program" &
pids+=($!)

# Windows of the program are all captioned with its title; without a window manager their
# positions are what the program asked for.
windows() { xdotool search --onlyvisible --name '^Pellucine$' 2>/dev/null || true; }
# Every wait of the walk is a wait_until: the window's state is polled, never guessed from a pause.
. "$(dirname "${BASH_SOURCE[0]}")/../support/wait-until.sh"
has_windows() { [ "$(windows | wc -l)" -ge "$1" ]; }
wait_for_windows() { # count, seconds
    wait_until "$2" "$1 window(s) showing" has_windows "$1"
}
wait_for_windows 1 30
window="$(windows | head -n1)"
eval "$(xdotool getwindowgeometry --shell "$window")"
originX=$X originY=$Y
echo "walk: window $window at ${X},${Y}, ${WIDTH}x${HEIGHT}"

# Docks match the window to its menu entry by the entry's StartupWMClass.
entry="$(dirname "$0")/../../packaging/org.quillfern.Pellucine.desktop"
wm_class="$(sed -n 's/^StartupWMClass=//p' "$entry")"
xdotool search --class "^$wm_class\$" 2>/dev/null | grep -qx "$window" ||
    fail "the window's class is not the desktop entry's StartupWMClass ($wm_class)"

# Control centres in pixels, from the window's layout in twips (15 twips to the pixel). The X server
# hands the program its input in order, so a click and the keys typed after it need no pause between.
click() { # twips x, twips y
    xdotool mousemove $((originX + $1 / 15)) $((originY + $2 / 15)) click 1
}
shoot() { import -window root -crop "${WIDTH}x${HEIGHT}+${originX}+${originY}" "$shots/$1"; }
is_gone() { ! windows | grep -qx "$1"; }
answer_message() { # key
    local box
    box="$(windows | grep -vx "$window" | head -n1)"
    # Without a window manager the new box takes the keyboard focus itself.
    xdotool windowfocus "$box" 2>/dev/null || true
    xdotool key "$1"
    wait_until 10 "the message box closing" is_gone "$box"
}
# Every change of the output folder's text is written to the settings at once.
stores_output_folder() { grep -qxF "Text1=$1" "$XDG_CONFIG_HOME/Quillfern.ini" 2>/dev/null; }

shoot before.png

# "Load Sample/Example Files" (4080,3260 3840x405), then "No" to opening the samples folder.
click $((4080 + 1920)) $((3260 + 202))
wait_for_windows 2 10
answer_message Escape
shoot loaded.png

# "Start Converting" (120,7815 7800x405) into the folder offered: with no Desktop or Pictures folder,
# the home folder. Then wait for the closing message.
wait_until 30 "the home folder offered as the output folder" stores_output_folder "$HOME/"
click $((120 + 3900)) $((7815 + 202))
wait_for_windows 2 120
shoot after.png
import -window root "$shots/after-full.png"
answer_message Return

samples="$(dirname "$(readlink -f "$program")")/Samples"
[ -d "$samples" ] || samples="$(dirname "$(readlink -f "$program")")/../share/pellucine/Samples"
count=0
for sample in "$samples"/*.tga; do
    tiff="$HOME/$(basename "${sample%.*}").tiff"
    [ -f "$tiff" ] || fail "no TIFF for $(basename "$sample")"
    tiff2rgba "$tiff" "$work/decoded.tif" || fail "libtiff can't decode $tiff"
    count=$((count + 1))
done
[ "$count" -gt 0 ] || fail "no samples found in $samples"
echo "walk: $count samples converted; screenshots in $shots"
