#!/usr/bin/env bash
# Builds and runs every test twice, with g++ and with clang++ (a second
# compiler shows whether the floating-point flags hold), then the fill
# kernel built for this machine, everything under the sanitizers, the
# worker pool's tests under ThreadSanitizer, 30 seconds of fuzzing for each
# fuzz target, the Windows DLL and host under Wine, the aarch64 build
# under qemu, the fill's path tests in WebAssembly under node, the
# downloadable archives made twice and tried, and the playground page in
# headless Chromium.  Each stage runs even when one before it failed; a
# summary ends the output, one line per stage and a last line "N passed,
# F failed", and the exit status is 1 when anything failed.  Each summary
# line ends with the stage's time, and the last with the whole run's.
#
#   scripts/test.sh               every stage
#   scripts/test.sh STAGE...      those stages alone, in the order given:
#                                 g++ clang++ native sanitizers tsan fuzz
#                                 windows aarch64 wasm release playground
#
# QUENVARO_JOBS sets the parallel jobs (default: one per processor).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
all_stages=(g++ clang++ native sanitizers tsan fuzz windows aarch64 wasm release playground)
for stage in "$@"; do
  case " ${all_stages[*]} " in
    *" $stage "*) ;;
    *) echo "test.sh: no stage '$stage' (the stages: ${all_stages[*]})" >&2; exit 2 ;;
  esac
done
"$root/scripts/install-deps.sh" test || exit 1
# The presets (CMakePresets.json) are the source folder's.
cd "$root"

jobs=${QUENVARO_JOBS:-$(nproc)}
summary=()
total_passed=0 total_failed=0

# Appends " in N s" to the last summary line: the stage took N seconds.
timed() {
  summary[${#summary[@]} - 1]+=" in $(($SECONDS - $1)) s"
}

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

# ctest_stage PRESET: runs ctest with the test preset of that name
# (CMakePresets.json) and records its counts under the same name.  A
# skipped test counts neither way and is noted.  A test that hangs fails
# after 10 minutes (the preset's timeout; the slowest take under a minute
# here), so that the run ends and says which.  With RETRY_FAILED set, the
# tests that failed are run once more; those that then pass count as passed
# and are named in the summary.
ctest_stage() {
  local stage=$1 log
  log=$(mktemp)
  ctest --preset "$stage" -j "$jobs" 2>&1 | tee "$log"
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
    ctest --preset "$stage" --rerun-failed 2>&1 | tee "$log"
    second=$(failed_names "$log")
    grep -qE '^[0-9]+% tests passed' "$log" || second=$first
    failed=$(grep -c . <<< "$second")
    again=$(comm -23 <(echo "$first") <(echo "$second") | tr '\n' ' ' | sed 's/ $//')
    [ -n "$again" ] && note+="${note:+; }passed when run again: $again"
  fi
  rm -f "$log"
  record "$stage" $((total - failed - skipped)) "$failed" "$note"
}

# build_stage PRESET: configures and builds with the presets of that name;
# on failure records the stage as one failure and returns 1.
build_stage() {
  echo "==== $1: $(cmake --list-presets 2> /dev/null | sed -n "s/^  \"$1\" *- //p")"
  if ! cmake --preset "$1" || ! cmake --build --preset "$1" -j "$jobs"; then
    record "$1" 0 1 "the build failed"
    return 1
  fi
}

# The native builds: every test with g++ and with clang++ (a second
# compiler shows whether the floating-point flags hold); the intrinsics kernel
# built for this machine against the plain walk (the default builds are
# portable and never contain it); the module and every test under ASan and
# UBSan (g++, whose sanitizer runtimes are shared libraries: the Lua specs
# run in an uninstrumented lua5.1 with libasan preloaded, set by the tests
# themselves); the worker pool's tests under ThreadSanitizer (clang++,
# whose runtime comes with its other sanitizer runtimes: the pool's test
# program alone, as it is, under taskset and with OMP_NUM_THREADS; not with
# the shim that refuses threads, which would count the sanitizer's own
# thread as the first creation).
preset_stage() {
  build_stage "$1" && ctest_stage "$1"
}

# Fuzzing with the clang build above, 30 s for each target: QuenvaroLine's
# arguments, Quenvaro.paint's options, and the fill's kernel builds against
# the plain walk.  Any finding fails the run and leaves its input in
# build/fuzz/TARGET/artifacts/ (replay it by passing the file to the
# fuzzer); new inputs go to build/fuzz/TARGET/corpus, the seeds in
# fuzz/corpus/TARGET stay as they are; the statistics go to
# build/fuzz/TARGET/fuzz.log.  Four threads a call (OMP_NUM_THREADS caps
# the module's pool) keep the shared machine usable: the thread count does
# not change any result.
# Run alone, the stage builds the clang++ preset's fuzzers first.
fuzz_stage() {
if [ ! -x "$root/build/test-clang++/fuzz/line_fuzzer" ]; then
  cmake --preset clang++ > /dev/null && cmake --build --preset clang++ -j "$jobs" \
    --target line_fuzzer paint_fuzzer fill_diff_fuzzer
fi
for target in line paint fill_diff; do
  fuzz="$root/build/fuzz/$target"
  fuzzer="$root/build/test-clang++/fuzz/${target}_fuzzer"
  mkdir -p "$fuzz/corpus" "$fuzz/artifacts"
  echo "==== fuzzing ${target} for 30 s (log: build/fuzz/$target/fuzz.log)"
  if [ ! -x "$fuzzer" ]; then
    record "fuzz-$target" 0 1 "no fuzzer: the clang++ build failed"
  elif OMP_NUM_THREADS=4 "$fuzzer" -max_total_time=30 -max_len=512 -timeout=10 -print_final_stats=1 \
         -artifact_prefix="$fuzz/artifacts/" "$fuzz/corpus" "$root/fuzz/corpus/$target" > "$fuzz/fuzz.log" 2>&1; then
    runs=$(grep -oE '^Done [0-9]+ runs' "$fuzz/fuzz.log" | grep -oE '[0-9]+' || echo "?")
    record "fuzz-$target" 1 0 "$runs inputs in 30 s"
  else
    tail -n 40 "$fuzz/fuzz.log"
    record "fuzz-$target" 0 1 "a finding: see build/fuzz/$target/fuzz.log and build/fuzz/$target/artifacts/"
  fi
done
}


# Windows x64: Quenvaro.dll and quenvaro-host.exe cross-built with
# MinGW-w64, their tests under Wine against a Windows Lua 5.1 and LuaJIT,
# libpng and zlib built from Debian's sources (kept in build/cross-lua), in
# a Wine prefix of its own (build/wine), headless.  The words the DLL
# paints and the host's pictures are compared with the g++ build's.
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
windows_stage() {
echo "==== Windows x64: MinGW-w64, tests under Wine"
if ! "$root/scripts/cross-lua.sh" windows "$cross_lua"; then
  record windows 0 1 "Lua for Windows did not build"
elif ! "$root/scripts/cross-png.sh" windows "$cross_lua"; then
  record windows 0 1 "libpng for Windows did not build"
elif build_stage windows; then
  if start_wine; then
    # A Wine program has, rarely, failed as it started, with no output and
    # in 0.02 s: the stage runs its failed tests once more.
    RETRY_FAILED=1 ctest_stage windows
  else
    record windows 0 1 "no Wine prefix: see build/wineboot.log"
  fi
fi
"$wineserver" -k 2> /dev/null || true
}

# Linux on aarch64: the neon row first; the unit and path tests, the Lua
# specs under an aarch64 lua and LuaJIT (built from Debian's sources, kept
# in build/cross-lua, as are the host's libpng and zlib), the exit status
# and the embedding hosts under qemu-aarch64; the words compared with the
# g++ build's.
aarch64_stage() {
echo "==== Linux aarch64: tests under qemu"
if ! "$root/scripts/cross-lua.sh" aarch64 "$cross_lua"; then
  record aarch64 0 1 "Lua for aarch64 did not build"
elif ! "$root/scripts/cross-png.sh" aarch64 "$cross_lua"; then
  record aarch64 0 1 "libpng for aarch64 did not build"
elif build_stage aarch64; then
  ctest_stage aarch64
fi
}

# The fill's path tests in WebAssembly under node (tests/wasm): the
# playground engine's simd128 row against the plain walk, and its lane
# operations against their scalar expressions.
wasm_stage() {
echo "==== wasm: the fill's path tests under node"
# Emscripten and GoogleTest's source are among the needs checked above.
if build_stage wasm; then
  ctest_stage wasm
fi
}

# The downloadable archives (scripts/release.sh): made from this checkout,
# then again from a clone of its commit in another folder, a little later,
# and the two SHA256SUMS compared; each build makes its own cross libraries
# (Lua, libpng, zlib: lua51.dll is in the Windows archive), this one in
# build/cross-lua afresh, the clone's in its own build folder, so that
# neither folder nor time can show in them.  Then each archive unpacked
# outside every build folder and tried as a user would
# (tests/release/archive_trial.sh: the interpreters, the host, a C program
# through pkg-config), the aarch64 one under qemu and the Windows one under
# Wine.  The test buffers for the interpreters come from the builds above
# (each platform's own).
release_stage() {
echo "==== release: the archives, made twice, then tried"
release="$root/build/release-stage"
rm -rf "$release" "$cross_lua" && mkdir -p "$release"
if ! QUENVARO_RELEASE_BUILD="$release/build-a" scripts/release.sh "$release/dist-a" > "$release/a.log" 2>&1; then
  tail -n 40 "$release/a.log"
  record release 0 1 "scripts/release.sh failed: see build/release-stage/a.log"
else
  clone="$release/clone"
  git clone -q --no-checkout "$root" "$clone" && git -C "$clone" checkout -q --detach "$(git rev-parse HEAD)"
  if ! "$clone/scripts/release.sh" "$release/dist-b" > "$release/b.log" 2>&1; then
    tail -n 40 "$release/b.log"
    record release-same 0 1 "the second scripts/release.sh failed: see build/release-stage/b.log"
  elif diff "$release/dist-a/SHA256SUMS" "$release/dist-b/SHA256SUMS"; then
    record release-same 1 0
  else
    record release-same 0 1 "the two builds differ: build/release-stage/dist-a and dist-b"
  fi
  passed=0 failed=0
  start_wine || echo "no Wine prefix: see build/wineboot.log"
  for platform in linux-x86_64:test-g++ linux-aarch64:test-aarch64 windows-x64:test-windows; do
    testbuf="$root/build/${platform#*:}/tests/cmod"
    [ -d "$testbuf" ] || testbuf=""
    if QUENVARO_WINE="$wine" bash tests/release/archive_trial.sh "$release/dist-a" "${platform%%:*}" "$testbuf"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  done
  "$wineserver" -k 2> /dev/null || true
  record release-trial "$passed" "$failed"
fi
}

# The playground page in headless Chromium, from the file system: the
# engine built to WebAssembly (scripts/playground.sh), its words against
# the g++ build's quenvaro-host for a table of calls, each control, the PNG
# download against the host's run of the copied call
# (tests/playground/page_test.py; Debian's python3-selenium is for Debian's
# python3, which may not be the first on PATH).
# Run alone, the stage builds the g++ preset's host first.
playground_stage() {
echo "==== playground: the page in headless Chromium"
python=python3
"$python" -c 'import selenium' 2> /dev/null || python=/usr/bin/python3
if [ ! -x "$root/build/test-g++/quenvaro-host" ]; then
  cmake --preset g++ > /dev/null && cmake --build --preset g++ -j "$jobs" --target quenvaro-host Quenvaro quenvaro
fi
if [ ! -x "$root/build/test-g++/quenvaro-host" ]; then
  record playground 0 1 "no quenvaro-host: the g++ build failed"
elif ! "$root/scripts/playground.sh"; then
  record playground 0 1 "the engine did not build"
elif "$python" "$root/tests/playground/page_test.py" "$root/docs/playground/index.html" \
     "$root/build/test-g++/quenvaro-host" | tee "$root/build/playground.log"; then
  # The page's own paint time beside the native one (a measure, not a
  # test: bench/playground_bench.py), the 1920x1080 linear call in the
  # summary.
  "$python" "$root/bench/playground_bench.py" "$root/docs/playground/index.html" \
    "$root/build/test-g++/capi/libquenvaro.so" --repeats 15 | tee "$root/build/playground-speed.log" || true
  page_ms=$(awk -F'|' '$2 ~ /1920x1080/ && $3 ~ /linear/ { gsub(/ /, "", $4); print $4 }' "$root/build/playground-speed.log")
  record playground "$(grep -c '^ok' "$root/build/playground.log")" 0 "1920x1080 linear painted in ${page_ms:-?} ms on the page"
else
  failed=$(grep -c '^FAIL' "$root/build/playground.log")
  record playground "$(grep -c '^ok' "$root/build/playground.log")" "$((failed > 0 ? failed : 1))"
fi
}

[ $# -gt 0 ] || set -- "${all_stages[@]}"
for stage in "$@"; do
  start=$SECONDS
  case $stage in
    fuzz) fuzz_stage ;;
    windows) windows_stage ;;
    aarch64) aarch64_stage ;;
    wasm) wasm_stage ;;
    release) release_stage ;;
    playground) playground_stage ;;
    *) preset_stage "$stage" ;;
  esac
  timed "$start"
done

echo "==== summary"
printf '%s\n' "${summary[@]}"
echo "$total_passed passed, $total_failed failed in $SECONDS s"
[ "$total_failed" -eq 0 ]
