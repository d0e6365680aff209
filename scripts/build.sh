#!/usr/bin/env bash
# Configures and builds into the given directory; extra arguments go to CMake. With CORVEX_TARGET set,
# builds only that target (and what it needs).
set -euo pipefail
dir=${1:-build}
shift || true
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" ${CORVEX_TARGET:+--target "$CORVEX_TARGET"}
