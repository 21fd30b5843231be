#!/usr/bin/env bash
# Builds the benchmarks without sanitizers and runs them (by hand; not part of CI).
#   tools/bench.sh [FILTER]   runs bench_* programs whose name contains FILTER
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --bench
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Share the cache between clones of the project (CI builds a fresh clone each time).
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
build=${PLOTMILL_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLOTMILL_BENCH=ON -DPLOTMILL_TESTS=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in *"${1:-}"*) echo "== $(basename "$b")"; "$b" ;; esac
done
