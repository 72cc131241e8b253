#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and runs them, or only those
# whose names are given: scripts/bench.sh raster_bench json_bench
# Every program compares the engine with its peer in the same run; at the end
# one table gathers their summary rows: benchmark, ours, peer, ratio, goal, met.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF \
  -DENGINE_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
names=("$@")
if ((${#names[@]} == 0)); then
  mapfile -t names < <(cd bench && ls *_bench.cpp 2>/dev/null | sed 's/\.cpp$//')
fi
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
export ENGINE_BENCH_SUMMARY="$summary"
failed=()
for n in "${names[@]}"; do
  echo "== $n"
  "build/bench/bench/$n" || failed+=("$n")
done
echo
echo "== summary"
{
  printf 'benchmark\tours\tpeer\tratio\tgoal\tmet\n'
  cat "$summary"
} | column -t -s $'\t'
if ((${#failed[@]} > 0)); then
  echo "failed: ${failed[*]}"
  exit 1
fi
