#!/usr/bin/env bash
# Installs into a temporary prefix and runs the installed quenvaro-host with
# the installed module: a script that loads Quenvaro and paints must give a
# PNG.  Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" > /dev/null
host="$tmp/prefix/bin/quenvaro-host"
test -x "$host"
cat > "$tmp/paint.lua" <<'LUA'
local pixels, width, height = ...
local Quenvaro = require "Quenvaro"
Quenvaro.QuenvaroLine(pixels, width, height, 100, 1)
print("painted with the module from " .. package.cpath)
LUA
# From the prefix's own folders only: the host folder bin/ holds no module.
(cd "$tmp" && LUA_CPATH="$tmp/prefix/lib/lua/5.1/?.so" "$host" --size 3x2 --out out.png paint.lua)
test "$(head -c 8 "$tmp/out.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a
"$host" --version
