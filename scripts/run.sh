#!/usr/bin/env bash
# The run command: installs what is missing, builds the engine and the shell,
# and runs the bundled demo application (a window where there is a display,
# headless with screenshots where there is not).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TESTS=OFF \
  "${launcher[@]}" >/dev/null
cmake --build build/run -j "$(nproc)"

shell=build/run/src/shell/launcher
if [[ ! -x "$shell" ]]; then
  echo "run: the engine libraries are built; the shell that boots the demo application does not exist yet."
  exit 0
fi

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$shell" --window "$@"
fi
out=build/run/screenshots
mkdir -p "$out"
"$shell" --headless --screenshots "$out" "$@"
echo "run: no display; screenshots of the demo are in $out"
