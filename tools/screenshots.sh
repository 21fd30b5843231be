#!/usr/bin/env bash
# Writes PNG pictures of the windows into docs/: the main window, the splash window, the
# progress dialog and the about box, drawn on a virtual display (Xvfb) of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
build=${PLOTMILL_SHOTS_BUILD:-build/shots}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target window_screenshots
"$build/tests/window/window_screenshots" docs
