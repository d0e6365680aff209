#!/usr/bin/env bash
# Builds the benchmarks and the simulator in release mode (build-bench/) and runs them:
#   scripts/bench.sh                 both benchmarks below
#   scripts/bench.sh model [args]    the ventilator model: ns per 40 us base step and simulated
#                                    seconds per CPU second (args go to the benchmark library)
#   scripts/bench.sh startup [args]  the simulator against a bare Qt window of the panel's size:
#                                    first frame, resident memory and CPU while ventilating an
#                                    adult, with the ratios (bench/startup_bench.py --help)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-bench"
what=${1:-all}
[ $# -gt 0 ] && shift
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVEX_BENCH=ON >/dev/null
case "$what" in
model)
    cmake --build "$dir" --target bench_vent_model
    "$dir/bench/bench_vent_model" "$@"
    ;;
startup)
    cmake --build "$dir" --target corvex-sim bench_bare_window
    python3 "$root/bench/startup_bench.py" "$dir/sim/corvex-sim" "$dir/bench/bench_bare_window" "$@"
    ;;
all)
    cmake --build "$dir" --target bench_vent_model corvex-sim bench_bare_window
    "$dir/bench/bench_vent_model"
    python3 "$root/bench/startup_bench.py" "$dir/sim/corvex-sim" "$dir/bench/bench_bare_window"
    ;;
*)
    echo "usage: $0 [model|startup|all] [arguments]" >&2
    exit 2
    ;;
esac
