#!/usr/bin/env bash
# Builds the .deb from build/ and checks it without installing it: every file the program needs is in
# its place, the desktop entry and the AppStream data it carries validate, and lintian finds no error
# and no warning in it (its informational and pedantic notes are shown too).
#
#   scripts/package.sh             build and check
#   scripts/package.sh --install   also install it on this machine (with sudo when not root) and start
#                                  the installed program once, offscreen, as the desktop entry starts it
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
install=false
case "${1:-}" in
    --install) install=true ;;
    "") ;;
    *) echo "usage: scripts/package.sh [--install]" >&2; exit 2 ;;
esac

(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build"/pellucine_*.deb | head -n1)"
echo "Built $deb"
dpkg-deb --field "$deb" Package Version Depends

contents="$(mktemp -d)"
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
id=org.quillfern.Pellucine
expected=(
    usr/bin/pellucine usr/bin/pellucine-convert
    usr/share/man/man1/pellucine.1.gz usr/share/man/man1/pellucine-convert.1.gz
    usr/share/doc/pellucine/copyright usr/share/doc/pellucine/changelog.gz
    "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$id.svg"
    usr/share/pellucine/HAND-M.CUR usr/share/pellucine/drag.ico
)
for size in 48 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for sample in "$root"/samples/*.tga; do
    expected+=("usr/share/pellucine/Samples/${sample##*/}")
done
missing=0
for file in "${expected[@]}"; do
    [ -e "$contents/$file" ] || { echo "the package lacks /$file" >&2; missing=1; }
done
for program in usr/bin/pellucine usr/bin/pellucine-convert; do
    [ -x "$contents/$program" ] || { echo "/$program is not executable in the package" >&2; missing=1; }
done
[ "$missing" -eq 0 ]
desktop-file-validate "$contents/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$contents/usr/share/metainfo/$id.metainfo.xml"
echo "The package holds ${#expected[@]} expected files; its desktop entry and AppStream data validate."
# Lintian refuses to run as root without saying so; the note is its own, not the package's.
lintian -EvIL +pedantic --fail-on error,warning "$deb" 2> >(grep -v "running with root privileges" >&2)
echo "lintian: no errors, no warnings."

"$install" || exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" </dev/null >/dev/null

# Started as the desktop entry says (its field codes, such as %F for the files opened with it, stand
# for nothing here), the program runs until its window closes: it must still be up after a few
# seconds, and its samples must be where it looks for them.
test -d /usr/share/pellucine/Samples
command_line="$(sed -n 's/^Exec=//p' "/usr/share/applications/$id.desktop" | sed -E 's/ %[A-Za-z]//g')"
scratch="$(mktemp -d)"
status=0
XDG_CONFIG_HOME="$scratch" QT_QPA_PLATFORM=offscreen timeout 5 $command_line || status=$?
rm -rf "$scratch"
[ "$status" -eq 124 ] || { echo "the installed program ended early with status $status" >&2; exit 1; }
echo "The installed program started and ran until stopped."
