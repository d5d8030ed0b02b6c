#!/usr/bin/env bash
# Cross-builds the converter's libraries and GoogleTest for Windows from Debian's own sources, pinned in
# versions.sh: static libdeflate, zstd, libtiff (with zlib from libz-mingw-w64-dev) and lcms2, into
# $1/prefix. A library already built at its pinned version is kept.
#
# The sources come through a private apt configuration under $1/apt, so the machine's own stays as it is.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/versions.sh"
work="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$work/prefix"
toolchain="$here/toolchain.cmake"
jobs="$(nproc)"

apt_private=(
    -o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/none"
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "Debug::NoLocking=1"
)

fetch_sources() {
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/none" "$work/src"
    # The archive the machine's own deb lines name, as a deb-src line.
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
        > "$work/apt/sources.list"
    apt-get "${apt_private[@]}" update -qq
    (cd "$work/src" && apt-get "${apt_private[@]}" source -qq --download-only "$@")
}

# The folder a source package unpacks into, unpacked once.
unpacked() {
    local name="${1%%=*}" version="${1#*=}"
    local dsc upstream
    upstream="${version#*:}"
    upstream="${upstream%-*}"
    dsc="$(ls "$work/src/${name}_${upstream}"*.dsc 2>/dev/null | head -n1)"
    [ -n "$dsc" ] || { echo "build-deps: no source for $1" >&2; exit 1; }
    local folder="$work/src/$name-$version"
    if [ ! -d "$folder" ]; then
        dpkg-source --no-check -x "$dsc" "$folder.part" >/dev/null
        mv "$folder.part" "$folder"
    fi
    echo "$folder"
}

cmake_library() {
    local stamp="$prefix/.built-$1" source="$2"
    shift 2
    [ -f "$stamp" ] && return
    cmake -S "$source" -B "$work/build-${stamp##*-}" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DPELLUCINE_WINDOWS_PREFIX="$prefix" "$@" >/dev/null
    cmake --build "$work/build-${stamp##*-}" --parallel "$jobs" >/dev/null
    cmake --install "$work/build-${stamp##*-}" >/dev/null
    touch "$stamp"
}

# libdeflate 1.14 builds with make alone; for mingw it names its static library libdeflatestatic.lib.
make_libdeflate() {
    local stamp="$prefix/.built-$1"
    [ -f "$stamp" ] && return
    make -C "$2" -j"$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar libdeflatestatic.lib >/dev/null
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$2/libdeflate.h" "$prefix/include/"
    cp "$2/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
    touch "$stamp"
}

# lcms2 builds with its own configure.
configure_lcms2() {
    local stamp="$prefix/.built-$1"
    [ -f "$stamp" ] && return
    (cd "$2" && ./configure -q --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$prefix" \
        --enable-static --disable-shared --without-jpeg --without-tiff --without-zlib >/dev/null &&
        make -s -j"$jobs" -C src install >/dev/null && make -s -C include install >/dev/null)
    touch "$stamp"
}

needed=()
for source in "${pellucine_windows_sources[@]}"; do
    [ -f "$prefix/.built-$source" ] || needed+=("$source")
done
[ ${#needed[@]} -eq 0 ] && exit 0
fetch_sources "${needed[@]}"

for source in "${pellucine_windows_sources[@]}"; do
    folder="$(unpacked "$source")"
    case "$source" in
        libdeflate=*)
            make_libdeflate "$source" "$folder" ;;
        libzstd=*)
            cmake_library "$source" "$folder/build/cmake" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF \
                -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF ;;
        tiff=*)
            cmake_library "$source" "$folder" -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
                -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Dlibdeflate=ON -Dzstd=ON -Djpeg=OFF \
                -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dwebp=OFF \
                -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
                -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include ;;
        lcms2=*)
            configure_lcms2 "$source" "$folder" ;;
        googletest=*)
            cmake_library "$source" "$folder" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON ;;
    esac
done
