#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on its seeds.
#   tools/fuzz.sh --short    a few seconds per target (CI)
#   tools/fuzz.sh [SECONDS]  longer runs by hand (default 300 s per target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=300
[ "${1:-}" = "--short" ] && seconds=${PLOTMILL_FUZZ_SECONDS:-10}
[[ "${1:-}" =~ ^[0-9]+$ ]] && seconds=$1

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Share the cache between clones of the project (CI builds a fresh clone each time).
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
build=${PLOTMILL_FUZZ_BUILD:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLOTMILL_FUZZ=ON -DPLOTMILL_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$work/$name"
  mkdir -p "$corpus"
  seeds=fuzz/seeds/${name#fuzz_}
  # A family target (fuzz_imaging_tiff) shares the seeds of its group (imaging).
  [ -d "$seeds" ] || seeds=fuzz/seeds/$(echo "${name#fuzz_}" | cut -d_ -f1)
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 \
       -artifact_prefix="$work/" -print_final_stats=0 "${dirs[@]}" >"$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log"
    echo "fuzz: $name FAILED"
    status=1
  fi
done
exit $status
