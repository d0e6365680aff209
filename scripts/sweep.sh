#!/usr/bin/env bash
# Long run of the seeded ventilation sweep (tests/sim/tst_simsweep.cpp): random modes, lungs and
# settings changed while ventilating, checked on every millisecond and every breath. Prints each
# fault with its seed and time, the number of settings combinations that ran clean and, by lung,
# the combinations with a fault of each kind. A fault is replayed with
#   CORVEX_SWEEP_FIRST=<seed> CORVEX_SWEEP_SEEDS=1 build/tests/sim/tst_simsweep
#
# usage: scripts/sweep.sh [seeds] [first seed]
# environment: SWEEP_BUILD (build directory, default build), SWEEP_JOBS (parallel runs, default 4),
# CORVEX_SWEEP_RANGES=device (every setting and lung the device accepts)
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=${1:-200}
first=${2:-1}
build=${SWEEP_BUILD:-build}
jobs=${SWEEP_JOBS:-4}
cmake --build "$build" --target tst_simsweep >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
per=$(( (seeds + jobs - 1) / jobs ))
for ((j = 0; j < jobs; ++j)); do
    start=$(( first + j * per ))
    count=$(( seeds - j * per < per ? seeds - j * per : per ))
    (( count > 0 )) || continue
    QT_QPA_PLATFORM=offscreen TMPDIR="$out" CORVEX_SWEEP_FIRST=$start CORVEX_SWEEP_SEEDS=$count CORVEX_SWEEP_TABLE=1 \
        "$build/tests/sim/tst_simsweep" >"$out/run$j.txt" 2>&1 &
done
wait || true
cat "$out"/run*.txt | grep -E "^(FAIL|   Loc|QINFO)|seed [0-9]+ at" || true
python3 - "$out" <<'PY'
import glob, re, sys
combos = clean = 0
table = {}
head = None
for path in sorted(glob.glob(sys.argv[1] + "/run*.txt")):
    for line in open(path):
        m = re.search(r"(\d+) settings combinations, (\d+) of them clean", line)
        if m:
            combos += int(m.group(1)); clean += int(m.group(2))
        m = re.search(r"QINFO\s*:\s*\S+\s+(.*)$", line)
        if m and "|" in m.group(1):
            cells = [c.strip() for c in m.group(1).split("|")]
            if cells[0].startswith("lung"):
                head = cells
                continue
            key, runs = cells[0].rsplit(" ", 1)
            row = table.setdefault(key.strip(), [0] * len(cells))
            row[0] += int(runs)
            for i, c in enumerate(cells[1:], 1):
                row[i] += int(c)
print(f"{combos} settings combinations, {clean} clean")
if head:
    print("lung".ljust(18), "runs".rjust(5), " | ".join(h.rjust(14) for h in head[1:]))
    for key, row in table.items():
        print(key.ljust(18), str(row[0]).rjust(5), " | ".join(str(v).rjust(14) for v in row[1:]))
PY
