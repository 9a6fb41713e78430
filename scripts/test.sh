#!/usr/bin/env bash
# Builds and runs every test twice, with g++ and with clang++: a second
# compiler shows whether the floating-point flags hold.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

jobs=$(nproc)
for cxx in g++ clang++; do
  build="$root/build/test-$cxx"
  echo "==== $cxx"
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" -j "$jobs" --output-on-failure
done
