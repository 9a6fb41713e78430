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

# The module and every test under ASan and UBSan.  g++, because its
# sanitizer runtimes are shared libraries: the Lua specs run in an
# uninstrumented lua5.1 with libasan preloaded (set by the tests themselves).
build="$root/build/test-sanitize"
echo "==== g++ with -fsanitize=address,undefined"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUENVARO_SANITIZE=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure

# A minute of fuzzing with the clang build above; any finding fails the run
# and leaves its input in build/fuzz/artifacts/ (replay it by passing the
# file to the fuzzer).  New inputs go to build/fuzz/corpus, the seeds stay
# as they are.  Four OpenMP workers keep the shared machine usable: the
# thread count does not change any result.
fuzz="$root/build/fuzz"
mkdir -p "$fuzz/corpus" "$fuzz/artifacts"
echo "==== fuzzing QuenvaroLine for 60 s"
OMP_NUM_THREADS=4 "$root/build/test-clang++/fuzz/quenvaro_fuzzer" \
  -max_total_time=60 -max_len=512 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$fuzz/artifacts/" "$fuzz/corpus" "$root/fuzz/corpus"
