#!/usr/bin/env bash
# Writes PNG pictures of the windows into docs/: the main window, the splash window, the
# progress dialog, the about box, each page of the settings sheet and the pen table dialog,
# drawn on a virtual display (Xvfb) of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
build=${PLOTMILL_SHOTS_BUILD:-build/shots}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target window_screenshots
"$build/tests/window/window_screenshots" docs
