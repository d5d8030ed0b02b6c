#!/usr/bin/env bash
# Fresh Debian machine: install what the program needs and is missing, build it, and start it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"
# The program and the converter it carries: no tests, no benchmarks.
"$root/scripts/build.sh" -DBUILD_TESTING=OFF
exec "${BUILD_DIR:-$root/build}/bin/pellucine"
