#!/usr/bin/env bash
# Fresh Debian machine: install what is missing, build, and run every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export QT_QPA_PLATFORM=offscreen
"$root/scripts/setup-debian.sh"

echo "== Build and test"
BUILD_DIR="$root/build" "$root/scripts/build.sh"
ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)"

echo "== Converter under AddressSanitizer and UndefinedBehaviorSanitizer"
BUILD_DIR="$root/build-sanitize" "$root/scripts/build.sh" -DPELLUCINE_CONVERTER_ONLY=ON -DPELLUCINE_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir "$root/build-sanitize" --output-on-failure --parallel "$(nproc)"
