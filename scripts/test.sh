#!/usr/bin/env bash
# Fresh Debian machine: install what is missing, build, and run every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"

echo "== Build"
BUILD_DIR="$root/build" "$root/scripts/build.sh"

echo "== Converter under AddressSanitizer and UndefinedBehaviorSanitizer"
BUILD_DIR="$root/build-sanitize" "$root/scripts/build.sh" -DPELLUCINE_CONVERTER_ONLY=ON -DPELLUCINE_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir "$root/build-sanitize" --output-on-failure --parallel "$(nproc)"

echo "== Package, install and start the installed program"
"$root/scripts/package.sh"

echo "== A user's walk through the real window (Xvfb), installed program"
"$root/tests/walk/real-window-walk.sh" /usr/bin/pellucine "$root/build/walk-screenshots"

echo "== Unit and window tests (offscreen)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)"
