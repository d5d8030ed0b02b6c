#!/usr/bin/env bash
# Installs whatever Debian packages the build, the tests and the benchmark need and are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
    qt6-base-dev qt6-image-formats-plugins libtiff-dev libtiff-tools libdeflate-dev libzstd-dev zstd libgtest-dev
    xvfb xauth xdotool imagemagick netpbm python3 python3-pil fonts-liberation
    desktop-file-utils appstream dpkg-dev file groff-base checkit-tiff
    acl attr fusefat dosfstools
)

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
