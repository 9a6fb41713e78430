#!/usr/bin/env bash
# Builds and runs every test twice, with g++ and with clang++ (a second
# compiler shows whether the floating-point flags hold), then the fill
# kernel built for this machine, everything under the sanitizers, a minute
# of fuzzing, 30 seconds of differential fuzzing of the fill, the Windows
# DLL and host under Wine and the aarch64 build under qemu.  Each stage runs
# even when one before it failed; a summary ends the output, one line per
# stage and a last line "N passed, F failed", and the exit status is 1 when
# anything failed.
# QUENVARO_JOBS sets the parallel jobs (default: one per processor).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test || exit 1

jobs=${QUENVARO_JOBS:-$(nproc)}
summary=()
total_passed=0 total_failed=0

# record STAGE PASSED FAILED [NOTE]
record() {
  local line
  line=$(printf '%-16s %d passed, %d failed' "$1:" "$2" "$3")
  [ -n "${4:-}" ] && line+=" ($4)"
  summary+=("$line")
  total_passed=$((total_passed + $2))
  total_failed=$((total_failed + $3))
}

# failed_names LOG: the tests a ctest log lists as failed, one a line.
failed_names() {
  awk '/^The following tests FAILED:/ { f = 1; next }
       f && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+[0-9]+ - /, ""); sub(/ \([^)]*\)$/, ""); print; next }
       { f = 0 }' "$1" | sort
}

# ctest_stage STAGE BUILD [CTEST ARGS...]: runs ctest in BUILD and records
# its counts.  A skipped test counts neither way and is noted.  A test that
# hangs fails after 10 minutes (the slowest take under a minute here), so
# that the run ends and says which.  With RETRY_FAILED set, the tests that
# failed are run once more; those that then pass count as passed and are
# named in the summary.
ctest_stage() {
  local stage=$1 build=$2 log
  shift 2
  log=$(mktemp)
  ctest --test-dir "$build" -j "$jobs" --timeout 600 --output-on-failure "$@" 2>&1 | tee "$log"
  local line total failed skipped
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log")
  if [ -z "$line" ]; then
    rm -f "$log"
    record "$stage" 0 1 "ctest ran no test"
    return
  fi
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<< "$line")
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<< "$line")
  local note=""
  [ "$skipped" -gt 0 ] && note="$skipped skipped"
  if [ "$failed" -gt 0 ] && [ -n "${RETRY_FAILED:-}" ]; then
    local first second again
    first=$(failed_names "$log")
    echo "==== running the failed tests again: $(tr '\n' ' ' <<< "$first")"
    ctest --test-dir "$build" --rerun-failed --timeout 600 --output-on-failure 2>&1 | tee "$log"
    second=$(failed_names "$log")
    grep -qE '^[0-9]+% tests passed' "$log" || second=$first
    failed=$(grep -c . <<< "$second")
    again=$(comm -23 <(echo "$first") <(echo "$second") | tr '\n' ' ' | sed 's/ $//')
    [ -n "$again" ] && note+="${note:+; }passed when run again: $again"
  fi
  rm -f "$log"
  record "$stage" $((total - failed - skipped)) "$failed" "$note"
}

# build_stage STAGE BUILD CMAKE-ARGS... -- BUILD-ARGS...: configures and
# builds; on failure records the stage as one failure and returns 1.
build_stage() {
  local stage=$1 build=$2 configure=() compile=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do configure+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  compile=("$@")
  if ! cmake -S "$root" -B "$build" "${configure[@]}" || ! cmake --build "$build" -j "$jobs" "${compile[@]}"; then
    record "$stage" 0 1 "the build failed"
    return 1
  fi
}

for cxx in g++ clang++; do
  build="$root/build/test-$cxx"
  echo "==== $cxx"
  build_stage "$cxx" "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release &&
    ctest_stage "$cxx" "$build"
done

# The intrinsics kernel built for this machine (QUENVARO_NATIVE) against the plain
# walk: the default builds above are portable and never contain it.
build="$root/build/test-native"
echo "==== g++ -DQUENVARO_NATIVE=ON (fill paths)"
build_stage native "$build" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release -DQUENVARO_NATIVE=ON \
  -- --target fill_path_tests &&
  ctest_stage native "$build" -R '^(FastWalk|KernelTable)\.'

# The module and every test under ASan and UBSan.  g++, because its
# sanitizer runtimes are shared libraries: the Lua specs run in an
# uninstrumented lua5.1 with libasan preloaded (set by the tests themselves).
build="$root/build/test-sanitize"
echo "==== g++ with -fsanitize=address,undefined"
build_stage sanitizers "$build" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENVARO_SANITIZE=ON &&
  ctest_stage sanitizers "$build"

# A minute of fuzzing with the clang build above; any finding fails the run
# and leaves its input in build/fuzz/artifacts/ (replay it by passing the
# file to the fuzzer).  New inputs go to build/fuzz/corpus, the seeds stay
# as they are; the fuzzer's statistics go to build/fuzz/fuzz.log.  Four
# threads a call (OMP_NUM_THREADS caps the module's pool) keep the shared
# machine usable: the thread count does not change any result.
fuzz="$root/build/fuzz"
fuzzer="$root/build/test-clang++/fuzz/quenvaro_fuzzer"
mkdir -p "$fuzz/corpus" "$fuzz/artifacts"
echo "==== fuzzing QuenvaroLine and Quenvaro.paint for 60 s (log: build/fuzz/fuzz.log)"
if [ ! -x "$fuzzer" ]; then
  record fuzzing 0 1 "no fuzzer: the clang++ build failed"
elif OMP_NUM_THREADS=4 "$fuzzer" -max_total_time=60 -max_len=512 -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$fuzz/artifacts/" "$fuzz/corpus" "$root/fuzz/corpus" > "$fuzz/fuzz.log" 2>&1; then
  runs=$(grep -oE '^Done [0-9]+ runs' "$fuzz/fuzz.log" | grep -oE '[0-9]+' || echo "?")
  record fuzzing 1 0 "$runs inputs in 60 s; statistics in build/fuzz/fuzz.log"
else
  tail -n 40 "$fuzz/fuzz.log"
  record fuzzing 0 1 "a finding: see build/fuzz/fuzz.log and build/fuzz/artifacts/"
fi

# 30 s of the differential fuzzer (every kernel build against the plain
# walk, the kernels built without sanitizers); the same layout under
# build/fuzz-diff/.
fuzz="$root/build/fuzz-diff"
fuzzer="$root/build/test-clang++/fuzz/fill_diff_fuzzer"
mkdir -p "$fuzz/corpus" "$fuzz/artifacts"
echo "==== differential fuzzing of the fill for 30 s (log: build/fuzz-diff/fuzz.log)"
if [ ! -x "$fuzzer" ]; then
  record fill-fuzzing 0 1 "no fuzzer: the clang++ build failed"
elif OMP_NUM_THREADS=4 "$fuzzer" -max_total_time=30 -max_len=128 -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$fuzz/artifacts/" "$fuzz/corpus" "$root/fuzz/diff_corpus" > "$fuzz/fuzz.log" 2>&1; then
  runs=$(grep -oE '^Done [0-9]+ runs' "$fuzz/fuzz.log" | grep -oE '[0-9]+' || echo "?")
  record fill-fuzzing 1 0 "$runs inputs in 30 s; statistics in build/fuzz-diff/fuzz.log"
else
  tail -n 40 "$fuzz/fuzz.log"
  record fill-fuzzing 0 1 "a finding: see build/fuzz-diff/fuzz.log and build/fuzz-diff/artifacts/"
fi

# Appends " in N s" to the last summary line: the stage took N seconds.
timed() {
  summary[${#summary[@]} - 1]+=" in $(($SECONDS - $1)) s"
}

# Windows x64: Quenvaro.dll and quenvaro-host.exe cross-built with
# MinGW-w64, their tests under Wine against a Windows Lua 5.1 and LuaJIT,
# libpng and zlib built from Debian's sources (kept in build/cross-lua), in
# a Wine prefix of its own (build/wine), headless.  The words the DLL
# paints and the host's pictures are compared with the g++ build's.
echo "==== Windows x64: MinGW-w64, tests under Wine"
start=$SECONDS
cross_lua="$root/build/cross-lua"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# Headless: no display, no debug channels, no offer to install Mono or Gecko.
unset DISPLAY
export WINEPREFIX="$root/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One server and one set of Wine's own services for the whole stage, made
# (with the prefix, the first time) before any test: services started by a
# test's program would hold its output open, and ctest would wait for them.
# A server left from an earlier run that was cut short (it lingers for 60 s)
# is ended first: a second one for the same prefix would not start.
start_wine() {
  mkdir -p "$WINEPREFIX" && { "$wineserver" -k 2> /dev/null || true; } &&
    "$wineserver" -p 60 && "$wine" wineboot -i > "$root/build/wineboot.log" 2>&1 < /dev/null
}
if ! "$root/scripts/cross-lua.sh" windows "$cross_lua"; then
  record windows 0 1 "Lua for Windows did not build"
elif ! "$root/scripts/cross-png.sh" "$cross_lua"; then
  record windows 0 1 "libpng for Windows did not build"
elif build_stage windows "$root/build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-windows-x64.cmake" \
       -DCMAKE_BUILD_TYPE=Release -DQUENVARO_BUILD_HOST=ON -DQUENVARO_BUILD_BENCH=OFF \
       -DQUENVARO_BUILD_FUZZER=OFF -DLUA_INCLUDE_DIR="$cross_lua/include" \
       -DLUA_LIBRARY="$cross_lua/lua51/liblua51.dll.a" -DLUA51_INTERPRETER="$cross_lua/lua51/lua.exe" \
       -DLUAJIT_INTERPRETER="$cross_lua/luajit/luajit.exe" -DQUENVARO_REFERENCE_BUILD="$root/build/test-g++" \
       -DPNG_LIBRARY="$cross_lua/png/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$cross_lua/png/include" \
       -DZLIB_LIBRARY="$cross_lua/png/lib/libz.a" -DZLIB_INCLUDE_DIR="$cross_lua/png/include"; then
  if start_wine; then
    # A Wine program has, rarely, failed as it started, with no output and
    # in 0.02 s (once, a test of pure arithmetic, in a new prefix): the
    # stage runs its failed tests once more.
    RETRY_FAILED=1 ctest_stage windows "$root/build/windows"
  else
    record windows 0 1 "no Wine prefix: see build/wineboot.log"
  fi
fi
"$wineserver" -k 2> /dev/null || true
timed $start

# Linux on aarch64: the portable kernel; the unit and path tests, the Lua
# specs under an aarch64 lua and LuaJIT (built from Debian's sources, kept
# in build/cross-lua), the exit status and the embedding hosts under
# qemu-aarch64; the words compared with the g++ build's.
echo "==== Linux aarch64: tests under qemu"
start=$SECONDS
arm="$cross_lua/aarch64"
if ! "$root/scripts/cross-lua.sh" aarch64 "$cross_lua"; then
  record aarch64 0 1 "Lua for aarch64 did not build"
elif build_stage aarch64 "$root/build/aarch64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-linux-aarch64.cmake" \
       -DCMAKE_BUILD_TYPE=Release -DQUENVARO_MODULE_ONLY=ON -DQUENVARO_BUILD_TESTS=ON \
       -DLUA_INCLUDE_DIR="$cross_lua/include" -DLUA_LIBRARY="$arm/liblua5.1.a" \
       -DLUA51_STATIC_LIBRARY="$arm/liblua5.1.a" -DLUA51_INTERPRETER="$arm/lua" \
       -DLUAJIT_INTERPRETER="$arm/luajit" -DQUENVARO_REFERENCE_BUILD="$root/build/test-g++"; then
  ctest_stage aarch64 "$root/build/aarch64"
fi
timed $start

echo "==== summary"
printf '%s\n' "${summary[@]}"
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
