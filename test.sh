#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh build "$@"
cd build && ctest --output-on-failure -j"$(nproc)"
