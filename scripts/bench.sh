#!/usr/bin/env bash
# Builds the benchmarks and runs every program in build/bench, each with several repetitions, then
# prints one table: benchmark, its figure (the median of the repetitions), its goal and whether the
# goal is met. Not part of the CI run: figures depend on the machine and on what else runs on it.
#
# Each benchmark states its goal as a counter "goal_<name>": the figure is the counter <name> when
# the benchmark reports one, else its wall time when <name> is a time unit (ns, us, ms, s). A goal is
# an upper bound. A program that crashes, times out or prints no usable result is reported as such.
#
#   scripts/bench.sh [regex on program names]
#   KORVANE_BENCH_REPETITIONS=5  KORVANE_BENCH_TIMEOUT=1200 (seconds per program)  KORVANE_BENCH_NO_BUILD=1
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
repetitions=${KORVANE_BENCH_REPETITIONS:-5}
per_program_timeout=${KORVANE_BENCH_TIMEOUT:-1200}
only=${1:-.}

if [ -z "${KORVANE_BENCH_NO_BUILD:-}" ]; then
  bash scripts/build.sh -DKORVANE_BUILD_BENCH=ON || { echo "bench.sh: the build failed" >&2; exit 1; }
fi

results=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench.XXXXXX")
trap 'rm -rf "$results"' EXIT
export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox}

for program in "$BUILD_DIR"/bench/*_bench; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  [[ "$name" =~ $only ]] || continue
  echo "running $name" >&2
  timeout --kill-after=10 "$per_program_timeout" "$program" \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$results/$name.json" --benchmark_out_format=json \
    >"$results/$name.stdout" 2>"$results/$name.stderr" </dev/null
  echo $? >"$results/$name.rc"
done

python3 - "$results" <<'PYTHON'
import json, math, os, sys

results = sys.argv[1]
time_units = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
rows, unmet, broken = [], 0, 0

def describe_exit(rc):
    if rc == 124 or rc == 137: return "timed out"
    if rc > 128: return "crashed (signal %d)" % (rc - 128)
    return "failed (exit %d)" % rc

def number(value):
    if value is None or (isinstance(value, float) and math.isnan(value)): return "-"
    return "%.4g" % value

def figure_of(entry, goal_name):
    target = goal_name[len("goal_"):]
    if target in entry and isinstance(entry[target], (int, float)):
        return entry[target], target
    if target in time_units:
        seconds = entry["real_time"] * time_units.get(entry.get("time_unit", "ns"), 1e-9)
        return seconds / time_units[target], target + " wall"
    return None, target

for name in sorted(f[:-3] for f in os.listdir(results) if f.endswith(".rc")):
    rc = int(open(os.path.join(results, name + ".rc")).read().strip() or 1)
    try:
        report = json.load(open(os.path.join(results, name + ".json")))
        entries = report.get("benchmarks", [])
    except (OSError, ValueError):
        entries = None
    if entries is None or rc != 0:
        broken += 1
        rows.append((name, describe_exit(rc) if rc != 0 else "no result", "", "CRASH" if rc > 128 else "ERROR"))
        if entries is None: continue
    # The median of each benchmark's repetitions; a benchmark run once has no aggregate, so its run counts.
    chosen = {}
    for entry in entries:
        run = entry.get("run_name", entry.get("name"))
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median": chosen[run] = entry
        else:
            chosen.setdefault(run, entry)
    for run, entry in chosen.items():
        label = name + "/" + run
        if entry.get("error_occurred"):
            broken += 1
            rows.append((label, "error: " + entry.get("error_message", ""), "", "ERROR"))
            continue
        goals = sorted(k for k in entry if k.startswith("goal_"))
        if not goals:
            broken += 1
            rows.append((label, number(entry["real_time"]) + " " + entry.get("time_unit", "ns") + " wall", "none stated", "?"))
            continue
        for goal in goals:
            value, what = figure_of(entry, goal)
            if value is None:
                broken += 1
                rows.append((label, "no figure " + what, number(entry[goal]), "?"))
                continue
            met = value <= entry[goal]
            unmet += 0 if met else 1
            rows.append((label, number(value) + " " + what, "<= " + number(entry[goal]), "yes" if met else "NO"))

headers = ("benchmark", "figure (median)", "goal", "met")
widths = [max(len(str(r[i])) for r in rows + [headers]) for i in range(4)]
for row in [headers, tuple("-" * w for w in widths)] + rows:
    print("  ".join(str(cell).ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
print("\n%d goals not met, %d benchmarks without a usable result or goal" % (unmet, broken))
PYTHON
