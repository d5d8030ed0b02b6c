#!/usr/bin/env bash
# Fresh Debian machine: install what is missing, build, and run every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh" --tests

echo "== Build"
# With the tests, also where scripts/start.sh built the program alone.
BUILD_DIR="$root/build" "$root/scripts/build.sh" -DBUILD_TESTING=ON

echo "== Unit tests: in one process, no window, fast"
# First, so that a plain fault shows in seconds, before the slower stages.
ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)" -L unit

echo "== Converter under AddressSanitizer and UndefinedBehaviorSanitizer"
BUILD_DIR="$root/build-sanitize" "$root/scripts/build.sh" -DPELLUCINE_CONVERTER_ONLY=ON -DPELLUCINE_SANITIZE=ON \
    -DPELLUCINE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir "$root/build-sanitize" --output-on-failure --parallel "$(nproc)"

echo "== The TGA reader's fuzz target, 60 s over its seeds"
# New inputs go to a corpus of the build's own, so that the seeds stay as they are; a crash fails the run
# and leaves build-sanitize/crash-*.
mkdir -p "$root/build-sanitize/fuzz-corpus"
"$root/build-sanitize/converter/fuzz/tga_fuzzer" -max_total_time=60 -max_len=65536 -timeout=10 \
    -artifact_prefix="$root/build-sanitize/" "$root/build-sanitize/fuzz-corpus" "$root/converter/fuzz/corpus"

# Installing our own .deb system-wide is what CI is for; on a developer's machine it happens only
# when asked for with PELLUCINE_INSTALL_DEB=1.
if [ "${CI:-}" = true ] || [ "${PELLUCINE_INSTALL_DEB:-}" = 1 ]; then
    echo "== Package: build and check the .deb, install it and start the installed program"
    "$root/scripts/package.sh" --install
    program=/usr/bin/pellucine
else
    echo "== Package: build and check the .deb (not installed; PELLUCINE_INSTALL_DEB=1 installs it)"
    "$root/scripts/package.sh"
    program="$root/build/bin/pellucine"
fi

echo "== A user's walk through the real window (Xvfb): $program"
"$root/tests/walk/real-window-walk.sh" "$program" "$root/build/walk-screenshots"

echo "== Every other test: the window (offscreen), processes, external readers"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)" -LE unit

echo "== Windows: cross-built with mingw-w64, the zip, and its checks under wine"
"$root/scripts/windows/build.sh"
"$root/scripts/windows/check.sh" "$root/build/bin/pellucine-convert"
