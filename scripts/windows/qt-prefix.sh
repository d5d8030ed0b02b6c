#!/usr/bin/env bash
# Prints the path of a Qt prefix for mingw under $1, unpacking the prebuilt copy the first time: from
# $PELLUCINE_WINDOWS_QT (an archive), else the shared folder beside the project, else one build-qt.sh
# made before in ~/.cache/pellucine, else building it now (about 50 minutes on 2 cores).
#
#   scripts/windows/qt-prefix.sh FOLDER [--available]
# With --available, only whether one is at hand without building it (the exit status).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/versions.sh"
name="qt-$pellucine_windows_qt_version-mingw-w64-x86_64"
prefix="$1/$name"
if [ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    [ "${2:-}" = --available ] || echo "$prefix"
    exit 0
fi
available=false
[ "${2:-}" = --available ] && available=true
archive=""
for candidate in "${PELLUCINE_WINDOWS_QT:-}" "$here/../../../shared/windows/$name.tar.zst" \
    "${XDG_CACHE_HOME:-$HOME/.cache}/pellucine/$name.tar.zst"; do
    if [ -n "$candidate" ] && [ -f "$candidate" ]; then
        archive="$candidate"
        break
    fi
done
if $available; then
    [ -n "$archive" ]
    exit
fi
if [ -z "$archive" ]; then
    archive="${XDG_CACHE_HOME:-$HOME/.cache}/pellucine/$name.tar.zst"
    "$here/build-qt.sh" "$archive" >&2
fi
echo "$archive" | grep -q shared/windows &&
    echo "$pellucine_windows_qt_sha256  $archive" | sha256sum --check --quiet >&2
tar -xf "$archive" -C "$1"
echo "$prefix"
