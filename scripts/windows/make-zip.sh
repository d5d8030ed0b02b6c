#!/usr/bin/env bash
# Puts the Windows build together as build-windows/Pellucine-<version>-windows-x64.zip: both programs,
# the Qt DLLs and plugins they load, the compiler's runtime DLLs, the samples, a README.txt and the
# licences of what is in it, with where their sources are. Nothing needs installing on the machine.
#
#   scripts/windows/make-zip.sh BUILD-FOLDER QT-PREFIX OUT-FOLDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$1" qt="$2" out="$3"
source "$here/versions.sh"
version="$(sed -n 's/^project(Pellucine VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="Pellucine-$version-windows-x64"
stage="$out/$name"
deps="$out/deps/src"

rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats" "$stage/Samples" "$stage/licences"

strip_into() { x86_64-w64-mingw32-strip --strip-unneeded -o "$2" "$1"; }
strip_into "$build/bin/pellucine.exe" "$stage/pellucine.exe"
strip_into "$build/bin/pellucine-convert.exe" "$stage/pellucine-convert.exe"
cp "$build/bin/HAND-M.CUR" "$build/bin/drag.ico" "$stage/"
cp "$build/bin/Samples/"*.tga "$stage/Samples/"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$qt/bin/$dll.dll" "$stage/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# The pointer pictures are .ico and .cur files.
cp "$qt/plugins/imageformats/qico.dll" "$stage/imageformats/"
# Debian ships the compiler's runtime with its symbols: 24 MB of libstdc++ alone.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do
    strip_into "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")" "$stage/$dll"
done
strip_into /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/libwinpthread-1.dll"

# Every DLL an executable or plugin names is either in the zip or part of Windows.
missing="$(for binary in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
    x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'
done | sort -u | while read -r dll; do
    [ -e "$stage/$dll" ] && continue
    case "${dll,,}" in
        api-ms-win-*|advapi32.dll|authz.dll|comdlg32.dll|d3d11.dll|d3d9.dll|dwmapi.dll|dwrite.dll|dxgi.dll|\
        gdi32.dll|imm32.dll|kernel32.dll|mpr.dll|msvcrt.dll|netapi32.dll|ole32.dll|oleaut32.dll|shcore.dll|\
        shell32.dll|shlwapi.dll|user32.dll|userenv.dll|uxtheme.dll|version.dll|winmm.dll|ws2_32.dll|wtsapi32.dll|\
        bcrypt.dll|crypt32.dll|secur32.dll) ;;
        *) echo "$dll" ;;
    esac
done)"
[ -z "$missing" ] || { echo "make-zip: not in the zip: $missing" >&2; exit 1; }

licences="$stage/licences"
cp /usr/share/common-licenses/LGPL-3 "$licences/Qt-LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$licences/GPL-3.txt"
cp "$deps"/tiff-*/LICENSE.md "$licences/libtiff.txt"
cp "$deps"/libzstd-*/LICENSE "$licences/zstd.txt"
cp "$deps"/libdeflate-*/COPYING "$licences/libdeflate.txt"
cp "$deps"/lcms2-*/COPYING "$licences/lcms2.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$licences/zlib.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licences/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$licences/mingw-w64-winpthreads.txt"
{
    echo "Where the sources of what this zip holds are"
    echo
    echo "Every library was built from Debian 12's source packages (its main archive):"
    for source in "${pellucine_windows_sources[@]}" "$pellucine_windows_qt_source"; do
        [[ "$source" == googletest=* ]] && continue # the tests' only
        echo "  ${source%%=*} ${source#*=}: https://sources.debian.org/src/${source%%=*}/${source#*=}/"
    done
    # The runtime DLLs and zlib come from Debian's own mingw-w64 packages.
    for package in gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev libz-mingw-w64-dev; do
        dpkg-query -W -f='  ${source:Package} ${source:Version}: https://sources.debian.org/src/${source:Package}/${source:Version}/\n' "$package"
    done
    echo
    echo "Qt: qt6-base $pellucine_windows_qt_version with the one-line change in qt-opengl-off.patch beside"
    echo "this file, built as Pellucine's scripts/windows/build-qt.sh builds it. You may replace the Qt DLLs"
    echo "with your own build of the same version (LGPL-3)."
} > "$licences/SOURCES.txt"
cp "$here/qt-6.4.2-opengl-off.patch" "$licences/qt-opengl-off.patch"
sed "s/@VERSION@/$version/" "$here/README.txt.in" | sed 's/$/\r/' > "$stage/README.txt"

# The same bytes from the same build: one date for every file, and no extra attributes.
find "$stage" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}" {} +
(cd "$out" && find "$name" -print | LC_ALL=C sort | zip -q -X -9 -@ "$name.zip")
echo "$out/$name.zip"
