#!/usr/bin/env bash
# Builds the playground page's engine: src/render, src/fill and the C
# interface compiled to WebAssembly by Emscripten (build/wasm), embedded in
# docs/playground/quenvaro-engine.js, beside the page, which then opens from
# the file system (docs/playground/index.html).  scripts/gallery.sh runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" playground
# Emscripten's JavaScript optimiser requires acorn; a node that is not
# Debian's does not look where Debian's node-acorn is.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
build="$root/build/wasm"
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "${QUENVARO_JOBS:-$(nproc)}" --target quenvaro-engine
cp "$build/playground/quenvaro-engine.js" "$root/docs/playground/quenvaro-engine.js"
echo "docs/playground/index.html: its engine is docs/playground/quenvaro-engine.js"
