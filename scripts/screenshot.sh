#!/usr/bin/env bash
# Starts the simulator under a virtual X server and saves a picture of its window (default docs/panel.png).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/panel.png}
wait_s=${2:-3}
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 800x600x24" bash -c "
    build/sim/corvex-sim & pid=\$!
    sleep $wait_s
    import -window root -crop 560x470+0+0 '$out' || xwd -root | convert xwd:- '$out'
    kill \$pid; wait \$pid 2>/dev/null || true"
echo "saved $out"
