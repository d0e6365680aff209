#!/usr/bin/env bash
# Installs what is missing, builds the simulator (not the tests), and starts it (under a virtual X
# server without a display).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
CORVEX_TARGET=corvex-sim scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting the simulator under xvfb-run."
    exec xvfb-run -a -s "-screen 0 1024x768x24" build/sim/corvex-sim "$@"
fi
exec build/sim/corvex-sim "$@"
