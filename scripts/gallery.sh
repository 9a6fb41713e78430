#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"
LUA_CPATH="$build/?.so;$build/tests/cmod/?.so;;" lua5.1 "$root/examples/print_pixels.lua"
