#!/usr/bin/env bash
# Builds the Qt prefix for mingw from Debian's own qt6-base source, as the prebuilt copy in the shared
# folder was made (about 50 minutes on 2 cores), and packs it as $1 (a .tar.zst).
#
#   scripts/windows/build-qt.sh ~/.cache/pellucine/qt-6.4.2-mingw-w64-x86_64.tar.zst
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/versions.sh"
archive="$(realpath -m "$1")"
name="qt-$pellucine_windows_qt_version-mingw-w64-x86_64"
work="$(mktemp -d "${TMPDIR:-/tmp}/pellucine-qt.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$here/setup-debian.sh"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/none" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    > "$work/apt/sources.list"
apt_private=(
    -o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/none"
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "Debug::NoLocking=1"
)
apt-get "${apt_private[@]}" update -qq
(cd "$work/src" && apt-get "${apt_private[@]}" source -qq --download-only "$pellucine_windows_qt_source")
dpkg-source --no-check -x "$work"/src/qt6-base_*.dsc "$work/qt6-base" >/dev/null
patch -d "$work/qt6-base" -p1 < "$here/qt-6.4.2-opengl-off.patch"

# The toolchain the prefix keeps, so that projects built with it use the same compilers.
toolchain="$work/mingw-w64-x86_64.cmake"
cat > "$toolchain" <<'CMAKE'
# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix thread model), as this Qt was built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)
get_filename_component(_qt_mingw_prefix "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${_qt_mingw_prefix}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
CMAKE

cmake -S "$work/qt6-base" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_tabletevent=OFF >/dev/null
ninja -C "$work/build" -j"$(nproc)"
cmake --install "$work/build" --prefix "$work/$name" >/dev/null

find "$work/$name" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
cp "$toolchain" "$work/$name/lib/cmake/"
sed -i 's|^set(__qt_initially_configured_toolchain_file .*|set(__qt_initially_configured_toolchain_file "${CMAKE_CURRENT_LIST_DIR}/../mingw-w64-x86_64.cmake")|' \
    "$work/$name/lib/cmake/Qt6/qt.toolchain.cmake"
# The prefix moves: pkg-config files name it relative to where they are.
find "$work/$name" -name '*.pc' -exec sed -i "s|^prefix=.*|prefix=\${pcfiledir}/../..|" {} +
mkdir -p "$(dirname "$archive")"
tar -C "$work" -cf - "$name" | zstd -q -19 -T0 -o "$archive.part"
mv "$archive.part" "$archive"
echo "$archive"
