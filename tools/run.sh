#!/usr/bin/env bash
# Builds Plotmill (release) and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Share the cache between clones of the project (CI builds a fresh clone each time).
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
build=${PLOTMILL_RUN_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLOTMILL_TESTS=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
# With arguments: run Plotmill with them. Without: poll a demo folder set up in ./plotmill-demo.
if (($#)); then
  exec "$build/app/plotmill" "$@"
fi
exec sh app/plotmill-demo.sh "$PWD/$build/app/plotmill" "$PWD/plotmill-demo"
