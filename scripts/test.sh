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

# The fill kernel built for this machine (QUENVARO_NATIVE) against the plain
# walk: the default builds above are portable and never contain it.
build="$root/build/test-native"
echo "==== g++ -DQUENVARO_NATIVE=ON (fill paths)"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release -DQUENVARO_NATIVE=ON
cmake --build "$build" -j "$jobs" --target fill_path_tests
ctest --test-dir "$build" -j "$jobs" --output-on-failure -R '^FastWalk\.'
