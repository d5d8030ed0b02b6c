#!/usr/bin/env bash
# Installs the Debian packages that are missing: those that building and running the program need,
# and with --tests also those of the tests, the package check and the benchmarks.
#
#   scripts/setup-debian.sh           what scripts/start.sh needs
#   scripts/setup-debian.sh --tests   and what scripts/test.sh needs
set -euo pipefail

# The compiler, CMake and Ninja, Qt, libtiff and the codecs the converter calls, lcms2 (the sRGB profile
# it embeds); the window's font (Arial's metrics, so that captions fit the design).
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libtiff-dev libdeflate-dev libzstd-dev liblcms2-dev
    fonts-liberation
)
case "${1:-}" in
    --tests)
        packages+=(
            ccache clang libclang-rt-dev libgtest-dev qt6-image-formats-plugins
            libtiff-tools zstd xvfb xauth xdotool imagemagick netpbm python3 python3-pil
            desktop-file-utils appstream dpkg-dev file groff-base checkit-tiff lintian
            acl attr fusefat dosfstools
        )
        ;;
    "") ;;
    *) echo "usage: scripts/setup-debian.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
