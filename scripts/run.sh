#!/usr/bin/env bash
# The run command: installs what is missing, builds the engine and the shell,
# and runs the bundled demo application (a window where there is a display,
# headless with a screenshot of every gallery page where there is not).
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

# The SVG worker (svg_worker) is built beside the launcher, where the engine
# looks for it; a copy of the launcher elsewhere takes it along.
shell=build/run/src/shell/launcher
if [[ ! -x "$shell" ]]; then
  echo "run: the engine libraries are built; the shell that boots the demo application does not exist yet."
  exit 0
fi

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$shell" --window "$@"
fi
# Headless, the run walks through the whole gallery with the input script
# shipped beside the demo, one screenshot a page (and one after each page's
# "Try it").
out=build/run/screenshots
rm -rf "$out"
mkdir -p "$out"
"$shell" --headless --screenshots "$out" --script apps/gallery_walk.txt "$@"
echo "run: no display; the walk through every gallery page (apps/gallery_walk.txt) left" \
  "$(find "$out" -name '*.png' | wc -l) screenshots in $out"
