#!/usr/bin/env bash
# Builds the .deb from build/, checks the desktop files, installs it on this machine and starts
# the installed program once, offscreen.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

desktop-file-validate "$root/packaging/org.quillfern.Pellucine.desktop"
appstreamcli validate --no-net "$root/packaging/org.quillfern.Pellucine.metainfo.xml"

(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build"/pellucine_*.deb | head -n1)"
echo "Built $deb"
dpkg-deb --field "$deb" Package Version Depends

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" </dev/null >/dev/null

# Started as the desktop entry says, the program runs until its window closes: it must still be
# up after a few seconds, and its samples must be where it looks for them.
test -d /usr/share/pellucine/Samples
command_line="$(sed -n 's/^Exec=//p' /usr/share/applications/org.quillfern.Pellucine.desktop)"
scratch="$(mktemp -d)"
status=0
XDG_CONFIG_HOME="$scratch" QT_QPA_PLATFORM=offscreen timeout 5 $command_line || status=$?
rm -rf "$scratch"
[ "$status" -eq 124 ] || { echo "the installed program ended early with status $status" >&2; exit 1; }
echo "The installed program started and ran until stopped."
