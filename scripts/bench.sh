#!/usr/bin/env bash
# Builds the benchmarks and runs them:
# - quenvaro_bench: Mpix/s of the production fill, of each kernel build, of
#   the same kernel under an OpenMP loop, of the plain walk and of a
#   constant fill (the memory bound), then a table with the ratios.  Extra
#   arguments go to it (e.g. --benchmark_filter=3840x2160).  The rates go
#   to build/bench/fill.json too, and docs/speed.png is drawn from them.
# - quenvaro_host_bench: a host's loop of 1920x1080 frames at 60 per second
#   and back to back, and eight host threads calling at once, on the pool
#   and under OpenMP.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" bench
build="$root/build/bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENVARO_BUILD_TESTS=OFF \
  -DQUENVARO_BUILD_HOST=OFF -DQUENVARO_BUILD_FUZZER=OFF
cmake --build "$build" -j "$(nproc)" --target quenvaro_bench quenvaro_host_bench
lscpu | grep -E '^(Model name|CPU\(s\)):'
uptime
"$build/bench/quenvaro_host_bench"
# Interleaved at random, so that a slow spell of a shared machine does not
# fall on one column.
# The rates also go to build/bench/fill.json, from which the plot of
# docs/speed.md is drawn.
"$build/bench/quenvaro_bench" --benchmark_min_time=0.5 --benchmark_repetitions=3 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$build/fill.json" --benchmark_out_format=json "$@"
"$root/scripts/plot_speed.py" "$build/fill.json" "$root/docs/speed.png"
echo "plot: docs/speed.png"
