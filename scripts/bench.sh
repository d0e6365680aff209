#!/usr/bin/env bash
# Builds the benchmarks in release mode (build-bench/) and runs the ventilator-model benchmark.
# Reports ns per 40 us base step and simulated seconds per CPU second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-bench"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVEX_BENCH=ON >/dev/null
cmake --build "$dir" --target bench_vent_model -j4
"$dir/bench/bench_vent_model" "$@"
