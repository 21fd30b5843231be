#!/usr/bin/env bash
# Builds Plotmill with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test
# through ctest, then runs each fuzz target briefly on its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Share the cache between clones of the project (CI builds a fresh clone each time).
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
build=${PLOTMILL_TEST_BUILD:-build/test}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOTMILL_SANITIZE=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs"

# The program runs without a display here, as on a server; the window tests start a
# virtual display of their own.
unset DISPLAY WAYLAND_DISPLAY
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The fuzz stage runs even when a test failed, so one run shows every failure.
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 || status=$?

if [ -f fuzz/CMakeLists.txt ]; then
  bash tools/fuzz.sh --short || status=1
fi
exit "$status"
