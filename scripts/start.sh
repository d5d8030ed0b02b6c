#!/usr/bin/env bash
# Fresh Debian machine: install what is missing, build, and start the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/bin/pellucine"
