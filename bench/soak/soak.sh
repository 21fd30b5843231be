#!/bin/bash
# The long soak run: builds the program and the soak driver as a Release build without
# sanitizers and feeds the polling program 1,000 inputs (SOAK_FILES to change). Prints the
# files per minute and the resident memory after the first 100 inputs and at the end. Then
# the fault mix: drawings of nested blocks, hostile names, corrupt files and the program
# killed at random moments (SOAK_FAULT_FILES inputs, 300 by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${SOAK_BUILD:-$root/build-soak-release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLOTMILL_SANITIZE=OFF \
  -DPLOTMILL_TESTS=ON >/dev/null
ninja -C "$build" plotmill soak_test >/dev/null
SOAK_FILES="${SOAK_FILES:-1000}" "$build/tests/soak/soak_test" \
  --gtest_filter=-Soak.FaultMixOfBombsHostileNamesAndKills | grep -E "^soak:|OK|FAILED"
SOAK_FAULTS=1 SOAK_FILES="${SOAK_FAULT_FILES:-300}" "$build/tests/soak/soak_test" \
  --gtest_filter=Soak.FaultMixOfBombsHostileNamesAndKills | grep -E "^soak:|OK|FAILED"
