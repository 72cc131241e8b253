#!/usr/bin/env bash
# The test command: installs what is missing, builds everything under
# AddressSanitizer and UndefinedBehaviorSanitizer, runs every unit test, and
# gives each fuzz target a short run over its seed corpus so none of them rots.
# The last line printed is the unit tests' ctest summary.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || { echo "test: installing packages failed"; exit 1; }

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

status=0
fuzz_summary="fuzz: skipped"

if command -v clang++ >/dev/null && [[ -d fuzz ]] && [[ "${ENGINE_SKIP_FUZZ:-0}" != 1 ]]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DENGINE_FUZZ=ON -DENGINE_TESTS=OFF "${launcher[@]}" >/dev/null || status=1
  if ((status == 0)); then
    cmake --build build/fuzz -j "$jobs" --target fuzz_all || status=1
  fi
  if ((status == 0)); then
    ctest --test-dir build/fuzz -j "$jobs" --output-on-failure --timeout 300 \
      | tee build/fuzz/ctest.log
    ((PIPESTATUS[0] == 0)) || status=1
    fuzz_summary="fuzz: $(grep -E 'tests passed|tests failed' build/fuzz/ctest.log | tail -1)"
  else
    fuzz_summary="fuzz: build failed"
  fi
fi

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON \
  -DENGINE_BENCH=ON "${launcher[@]}" >/dev/null || { echo "test: configure failed"; exit 1; }
cmake --build build/test -j "$jobs" || { echo "test: build failed"; exit 1; }

ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600 \
  | tee build/test/ctest.log
((PIPESTATUS[0] == 0)) || status=1

echo "$fuzz_summary"
grep -E 'tests passed|tests failed' build/test/ctest.log | tail -1
exit $status
