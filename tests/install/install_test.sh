#!/usr/bin/env bash
# Installs the module into temporary trees, once with cmake --install and
# once with luarocks make, and loads it from each under both interpreters;
# from the cmake --install tree, also the FFI face under LuaJIT, and the C
# interface built into examples/c/example.c through pkg-config and through
# find_package, each run and painting the README's words.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR TESTBUF_DIR
set -euo pipefail
src=$1 build=$2 testbuf=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Loads Quenvaro from folder $1 alone (plus testbuf) and paints a pixel.
load_from() {
  local dir=$1 interp
  for interp in lua5.1 luajit; do
    LUA_CPATH="$dir/?.so;$testbuf/?.so" "$interp" -e '
      local q = require "Quenvaro"
      assert(package.loaded.Quenvaro == q)
      local b = require("testbuf").new("light", 1, 0xAB000000)
      q.QuenvaroLine(b:arg(), 1, 1, 0, 0)
      assert(b:get(0) == 0xAB00FFFF, string.format("%08X", b:get(0)))
      print("loaded and painted from " .. package.cpath)'
  done
}

echo "== cmake --install"
cmake --install "$build" --prefix "$tmp/prefix"
test -f "$tmp/prefix/lib/lua/5.1/Quenvaro.so"
load_from "$tmp/prefix/lib/lua/5.1"

# What examples/c/example.c prints (the README's words).
want='0000FF7B 00FFB400 00FF0000 00FFB400
00FF0000 0000FFFF 00FF0000 0000FFFF'
prefix=$tmp/prefix
lib=$(cd "$prefix" && ls -d lib*/libquenvaro.so.0 | xargs dirname)
test -f "$prefix/include/quenvaro.h"
test -f "$prefix/share/lua/5.1/Quenvaro/ffi.lua"

echo "== the FFI face, installed"
LUA_PATH="$prefix/share/lua/5.1/?.lua" LUA_CPATH="$prefix/lib/lua/5.1/?.so" luajit -e '
  local ffi = require "ffi"
  local b = ffi.new("uint32_t[?]", 8)
  require("Quenvaro.ffi").paint(b, { width = 4, height = 2, shape = "radial" })
  local t = {}
  for i = 0, 7 do t[#t + 1] = string.format("%08X", b[i]) .. (i == 3 and "\n" or i < 7 and " " or "") end
  io.write(table.concat(t), "\n")' > "$tmp/ffi.out"
diff <(printf '%s\n' "$want") "$tmp/ffi.out"

echo "== cc example.c \$(pkg-config --cflags --libs quenvaro)"
(cd "$tmp" && PKG_CONFIG_PATH="$prefix/$lib/pkgconfig" \
  sh -c 'cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$1" $(pkg-config --cflags --libs quenvaro) -o example_pc' \
  sh "$src/examples/c/example.c")
LD_LIBRARY_PATH="$prefix/$lib" "$tmp/example_pc" > "$tmp/pc.out"
diff <(printf '%s\n' "$want") "$tmp/pc.out"

echo "== find_package(Quenvaro)"
cmake -S "$src/tests/install/consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DEXAMPLE_SOURCE="$src/examples/c/example.c" > /dev/null
cmake --build "$tmp/consumer" > /dev/null
"$tmp/consumer/example" > "$tmp/cmake.out"  # the build's rpath finds the library
diff <(printf '%s\n' "$want") "$tmp/cmake.out"

echo "== luarocks make"
mkdir "$tmp/src"
cp -r "$src/CMakeLists.txt" "$src/cmake" "$src/src" "$src"/*.rockspec "$tmp/src/"
(cd "$tmp/src" && luarocks make --tree "$tmp/tree" ./*.rockspec)
test -f "$tmp/tree/lib/lua/5.1/Quenvaro.so"
load_from "$tmp/tree/lib/lua/5.1"
