#!/usr/bin/env bash
# Starts the simulator under a virtual X server and saves a picture of its window (default
# docs/panel.png), at the window's own size. Needs ImageMagick's `import` and x11-utils' `xwininfo`.
# The simulator runs on settings of its own (a fresh TMPDIR, removed afterwards) with its service line
# off, so a device running beside it keeps its settings and its port.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/panel.png}
wait_s=${2:-3}
title="Quilorex Corvex"
mkdir -p "$(dirname "$out")"
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
TMPDIR=$settings CORVEX_SERVICE_PORT=0 xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
    build/sim/corvex-sim & pid=\$!
    sleep $wait_s
    id=\$(xwininfo -root -tree | awk -v t='\"$title\"' 'index(\$0, t) { print \$1; exit }')
    [ -n \"\$id\" ] && import -window \"\$id\" '$out'
    status=\$?
    kill \$pid; wait \$pid 2>/dev/null || true
    exit \$status"
echo "saved $out"
