#!/usr/bin/env bash
# Lua for the cross builds, from Debian's own source packages (apt-get
# source; needs the deb-src entries that install-deps.sh windows adds).  The
# result is kept: a second run changes nothing.
#
#   scripts/cross-lua.sh headers OUT   OUT/include: Lua 5.1's own headers
#                                      (lua.h ... lua.hpp), for any target
#   scripts/cross-lua.sh windows OUT   also, built with MinGW-w64:
#     OUT/lua51/   lua.exe, lua51.dll and its import library liblua51.dll.a
#     OUT/luajit/  luajit.exe and its own lua51.dll, beside each other as a
#                  Windows program ships them
#   scripts/cross-lua.sh aarch64 OUT   also, built with g++-aarch64-linux-gnu:
#     OUT/aarch64/ lua (exporting the API to the modules it loads), the
#                  static liblua5.1.a, and luajit
set -euo pipefail
what=${1:-}
case $what in
  headers | windows | aarch64) ;;
  *) echo "usage: cross-lua.sh headers|windows|aarch64 OUT" >&2; exit 2 ;;
esac
out=$(mkdir -p "$2" && cd "$2" && pwd)
jobs=${QUENVARO_JOBS:-$(nproc)}
cross=x86_64-w64-mingw32-
cc=${cross}gcc-posix

mkdir -p "$out/src"
cd "$out/src"

# Lua 5.1 from its original tarball: Debian's patches are its Linux build
# (and its luaconf.h includes a header of the build machine's architecture).
if [ ! -f "$out/include/lua.hpp" ]; then
  rm -rf lua-5.1.5 "$out/include"
  apt-get source --download-only lua5.1 > apt-lua5.1.log 2>&1 || { cat apt-lua5.1.log >&2; exit 1; }
  tar xzf lua5.1_*.orig.tar.gz
  mkdir -p "$out/include"
  (cd lua-5.1.5/src && cp lua.h luaconf.h lualib.h lauxlib.h ../etc/lua.hpp "$out/include/")
fi
[ "$what" = headers ] && exit 0

# The sources as the Lua core and libraries, lua.c aside.
core="lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate
      lstring ltable ltm lundump lvm lzio lauxlib lbaselib ldblib liolib lmathlib loslib
      ltablib lstrlib loadlib linit"

# LuaJIT as Debian patches it, unpacked once.
luajit_source() {
  local dir
  dir=$(find "$out/src" -maxdepth 1 -type d -name 'luajit-*' | head -1)
  if [ -z "$dir" ]; then
    apt-get source luajit > apt-luajit.log 2>&1 || { cat apt-luajit.log >&2; return 1; }
    dir=$(find "$out/src" -maxdepth 1 -type d -name 'luajit-*' | head -1)
  fi
  echo "$dir"
}

if [ "$what" = aarch64 ]; then
  cc=aarch64-linux-gnu-gcc
  if [ ! -f "$out/aarch64/lua" ]; then
    rm -rf "$out/aarch64" lua-aarch64
    mkdir -p "$out/aarch64" lua-aarch64
    cp lua-5.1.5/src/*.c lua-5.1.5/src/*.h lua-aarch64/
    (
      cd lua-aarch64
      for f in $core; do echo "$f.c"; done | xargs -P "$jobs" -I{} "$cc" -O2 -DLUA_USE_POSIX -DLUA_USE_DLOPEN -c {}
      # shellcheck disable=SC2086  # the object names are words
      aarch64-linux-gnu-ar rcs "$out/aarch64/liblua5.1.a" $(for f in $core; do echo "$f.o"; done)
      "$cc" -O2 -DLUA_USE_POSIX -DLUA_USE_DLOPEN -o "$out/aarch64/lua" lua.c "$out/aarch64/liblua5.1.a" -Wl,-E -ldl -lm
    )
  fi
  if [ ! -f "$out/aarch64/luajit" ]; then
    dir=$(luajit_source)
    rm -rf luajit-aarch64
    cp -r "$dir" luajit-aarch64
    make -C luajit-aarch64 clean > /dev/null  # the copy may hold the Windows build
    make -C luajit-aarch64 -j "$jobs" HOST_CC=gcc CROSS=aarch64-linux-gnu- TARGET_SYS=Linux \
      BUILDMODE=static > luajit-aarch64.log 2>&1 || { tail -n 30 luajit-aarch64.log >&2; exit 1; }
    cp luajit-aarch64/src/luajit "$out/aarch64/"
  fi
  echo "aarch64 interpreters: $out/aarch64/lua, $out/aarch64/luajit"
  exit 0
fi

if [ ! -f "$out/lua51/lua.exe" ]; then
  rm -rf "$out/lua51"
  mkdir -p "$out/lua51"
  (
    # lua51.dll ships in the Windows archive beside quenvaro-host.exe, so
    # it is the same bytes wherever and whenever it is built: no link time
    # in its header, no build folder in its objects, and linked in its own
    # folder under its bare name, because ld picks a DLL's preferred base
    # address from a hash of the output name as given (gcc passes
    # --enable-auto-image-base), which moves every absolute address in it.
    src=../src/lua-5.1.5/src
    cd "$out/lua51"
    for f in $core; do echo "$f.c"; done | (cd "$src" && xargs -P "$jobs" -I{} \
      "$cc" -O2 -ffile-prefix-map="$out/"= -DLUA_BUILD_AS_DLL -c {})
    # shellcheck disable=SC2086  # the object names are words
    "$cc" -shared -s -static-libgcc -Wl,--no-insert-timestamp -o lua51.dll \
      $(for f in $core; do echo "$src/$f.o"; done) -Wl,--out-implib,liblua51.dll.a
    "$cc" -O2 -s -static-libgcc -Wl,--no-insert-timestamp -ffile-prefix-map="$out/"= -DLUA_BUILD_AS_DLL \
      -o lua.exe "$src/lua.c" liblua51.dll.a
  )
fi

# LuaJIT as Debian patches it, with its own cross build.
if [ ! -f "$out/luajit/luajit.exe" ]; then
  rm -rf "$out/luajit"
  dir=$(luajit_source)
  make -C "$dir" -j "$jobs" HOST_CC=gcc CROSS="$cross" TARGET_SYS=Windows BUILDMODE=dynamic \
    > luajit-build.log 2>&1 || { tail -n 30 luajit-build.log >&2; exit 1; }
  mkdir -p "$out/luajit"
  cp "$dir/src/luajit.exe" "$dir/src/lua51.dll" "$out/luajit/"
fi
echo "Windows interpreters: $out/lua51/lua.exe, $out/luajit/luajit.exe"
