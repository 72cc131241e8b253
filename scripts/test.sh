#!/usr/bin/env bash
# The test command: installs what is missing, builds everything once with clang
# under AddressSanitizer and UndefinedBehaviorSanitizer (with libFuzzer's
# coverage, so the fuzz targets link the same libraries as the unit tests),
# runs every unit test and gives each fuzz target a short run over its seed
# corpus so none of them rots. The last line printed is the ctest summary.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || { echo "test: installing packages failed"; exit 1; }

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DENGINE_SANITIZE=ON -DENGINE_FUZZ=ON -DENGINE_BENCH=ON "${launcher[@]}" >/dev/null \
  || { echo "test: configure failed"; exit 1; }
cmake --build build/test -j "$jobs" || { echo "test: build failed"; exit 1; }

status=0
# A test runs minutes at most on a quiet machine; the timeout leaves room for
# one four times as busy, and still ends a test that hangs.
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 1800 \
  | tee build/test/ctest.log
((PIPESTATUS[0] == 0)) || status=1

# CPU time of the whole run (this shell's children: compilers, tests, fuzzers).
times > build/test/cpu-times.txt  # a builtin in a pipe would time only its subshell
awk 'END { split($1, u, "m"); split($2, s, "m");
  user = u[1] * 60 + u[2]; sys = s[1] * 60 + s[2];
  printf "test: CPU time %.0f s (user %.0f s, system %.0f s)\n", user + sys, user, sys }' build/test/cpu-times.txt
grep -E 'tests passed|tests failed' build/test/ctest.log | tail -1
exit $status
