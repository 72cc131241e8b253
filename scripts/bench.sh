#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and runs them, or only those
# whose names are given: scripts/bench.sh raster_bench json_bench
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
for n in "${names[@]}"; do
  echo "== $n"
  "build/bench/bench/$n"
done
