#!/usr/bin/env bash
# Uses the downloadable archives as a user would: checks SHA256SUMS and
# that the archive holds its one folder alone, then unpacks it into an
# empty folder outside every build folder, a space and a byte beyond ASCII
# in its name, which the archive leaves as it was, and uses it from there
# alone.  Under lua5.1 and luajit, require "Quenvaro" paints
# examples/c/example.c's 4x2 radial gradient (the README's words) and
# LuaJIT's require "Quenvaro.ffi" paints it again; the host paints a
# picture with a script that requires the module from the folder; on
# Linux every binary needs glibc alone, no newer a glibc than the README
# says, and the host exports the Lua API that the module takes from it;
# examples/c/example.c compiles through the unpacked pkg-config file
# (INSTALL.txt's command) and through find_package, and prints the same
# words; the binary rock installs into an empty tree with luarocks and
# loads.  The aarch64 archive runs under qemu, the Windows one under Wine
# (in the prefix that WINEPREFIX names, its server already started).
# Usage: archive_trial.sh DIST PLATFORM TESTBUF_DIR
#   PLATFORM: linux-x86_64, linux-aarch64 or windows-x64
#   TESTBUF_DIR: a folder with the test buffers' module (testbuf.so or
#                testbuf.dll) for the platform, or "" for none: then
#                lua5.1 only requires the module and reads its version
set -euo pipefail
dist=$1 platform=$2 testbuf=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(Quenvaro VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

want='0000FF7B 00FFB400 00FF0000 00FFB400
00FF0000 0000FFFF 00FF0000 0000FFFF'

echo "== sha256sum -c"
(cd "$dist" && sha256sum -c SHA256SUMS)

# The archive holds one folder, named like it, and what is inside it: no
# entry for the folder it is unpacked into (tar -x would give that folder
# the entry's mode and time), none outside it.  It is unpacked into a
# folder whose name has a space and a byte beyond ASCII, as a user's home
# may, and used from there.
name=quenvaro-$version-$platform
case $platform in
  windows-x64) archive=$dist/$name.zip entries=$(unzip -Z1 "$archive") ;;
  *) archive=$dist/$name.tar.gz entries=$(tar -tzf "$archive") ;;
esac
echo "== $(basename "$archive") holds $name/ and what is inside it alone"
stray=$(awk -v top="$name/" 'index($0, top) != 1 || /(^|\/)\.\.(\/|$)/' <<< "$entries")
[ -z "$stray" ] || { echo "$(basename "$archive") holds entries outside $name/: $stray" >&2; exit 1; }
into="$tmp/unpacked here é"
# Its mode stays, and its time is when the archive's folder was made in
# it, not an earlier one from the archive.
mkdir -m 0751 "$into"
before=$(stat -c '%a %Y' "$into")
case $platform in
  windows-x64) unzip -q "$archive" -d "$into" ;;
  *) tar -xzf "$archive" -C "$into" ;;
esac
after=$(stat -c '%a %Y' "$into")
if [ "${after% *}" != "${before% *}" ] || [ "${after#* }" -lt "${before#* }" ]; then
  echo "unpacking changed the folder it went into: mode and time $before, now $after" >&2
  exit 1
fi
d=$into/$name
cross=$root/build/cross-lua
# run PROGRAM...: runs a program built for the platform; lua5.1 and luajit
# are the platform's interpreters.
case $platform in
  linux-x86_64)
    run() { "$@"; }
    lua51=lua5.1 luajit=luajit so=so exe= cc=cc ;;
  linux-aarch64)
    run() { qemu-aarch64 -L /usr/aarch64-linux-gnu "$@"; }
    lua51=$cross/aarch64/lua luajit=$cross/aarch64/luajit so=so exe= cc=aarch64-linux-gnu-gcc ;;
  windows-x64)
    run() { "${QUENVARO_WINE:-wine64}" "$@" | tr -d '\r'; }
    lua51=$cross/lua51/lua.exe luajit=$cross/luajit/luajit.exe so=dll exe=.exe cc=x86_64-w64-mingw32-gcc-posix ;;
  *) echo "archive_trial.sh: no platform $platform" >&2; exit 2 ;;
esac
for f in README.md LICENSE CHANGELOG.md INSTALL.txt examples/linear.lua examples/c/example.c \
         include/quenvaro.h "lib/lua/5.1/Quenvaro.$so" share/lua/5.1/Quenvaro/ffi.lua \
         lib/pkgconfig/quenvaro.pc lib/cmake/Quenvaro/QuenvaroConfig.cmake "bin/quenvaro-host$exe"; do
  test -f "$d/$f" || { echo "$name has no $f" >&2; exit 1; }
done

# The dynamic symbols an ELF file defines, one a line: glibc's data that
# an executable holds a copy of (stdout@GLIBC_2.2.5) left out.
defines() {
  readelf --dyn-syms -W "$1" | awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") && $8 !~ /@/ { print $8 }'
}

# A downloaded binary must run on any Linux with a recent enough glibc: it
# needs no other library (the C++ runtime, Lua, libpng and zlib are inside
# it), and no newer glibc than the README and INSTALL.txt say.  The module
# and the library must load beside any C++ runtime: they export only their
# own functions.  The host exports the Lua API, all that the module takes
# from it, and nothing else.
if [ "$platform" != windows-x64 ]; then
  elves=("$d/lib/lua/5.1/Quenvaro.so" "$d/lib/libquenvaro.so.0" "$d/bin/quenvaro-host")
  echo "== glibc's libraries alone needed"
  for f in "${elves[@]}"; do
    other=$(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' |
            grep -vE '^(libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|ld-linux-[a-z0-9_-]+\.so\.[12])$' || true)
    [ -z "$other" ] || { echo "$f needs more than glibc: $other" >&2; exit 1; }
  done

  echo "== the newest GLIBC_ version is the README's"
  newest=$(for f in "${elves[@]}"; do readelf -V -W "$f"; done |
           grep -oE 'Name: GLIBC_[0-9.]+' | sed 's/.*GLIBC_//' | sort -uV | tail -1)
  # Every glibc version the README's Download section and INSTALL.txt name.
  stated=$(sed -n '/^### Download/,/^### /p' "$root/README.md" | cat - "$d/INSTALL.txt" | tr '\n' ' ' |
           grep -oiE 'glibc[ _][0-9]+\.[0-9]+' | sed 's/.*[ _]//' | sort -u)
  if [ -z "$newest" ] || [ "$stated" != "$newest" ]; then
    echo "the binaries need GLIBC_${newest:-?}; README.md and INSTALL.txt say: $(tr "\n" " " <<< "$stated")" >&2
    exit 1
  fi
  echo "GLIBC_$newest"

  echo "== only luaopen_Quenvaro and quenvaro_ exported; the host exports the Lua API"
  for f in "${elves[@]:0:2}"; do
    extra=$(defines "$f" | grep -vE '^(luaopen_Quenvaro|quenvaro_[a-z0-9_]+)$' || true)
    [ -z "$extra" ] || { echo "$f exports more: $extra" >&2; exit 1; }
  done
  host=$d/bin/quenvaro-host
  extra=$(defines "$host" | grep -vE '^(lua_|luaL_|luaopen_)[a-z_]+$' || true)
  [ -z "$extra" ] || { echo "quenvaro-host exports more than the Lua API: $extra" >&2; exit 1; }
  missing=$(comm -23 <(readelf --dyn-syms -W "${elves[0]}" | awk '$7 == "UND" { print $8 }' |
                       sed 's/@.*//' | grep -E '^lua' | sort -u) <(defines "$host" | sort -u))
  [ -z "$missing" ] || { echo "quenvaro-host does not export what Quenvaro.so needs: $missing" >&2; exit 1; }
fi

# The words of a 4x2 radial paint, one row a line, from the buffer b.
words='local t = {}
  for i = 0, 7 do t[#t + 1] = string.format("%08X", get(i)) .. (i == 3 and "\n" or i < 7 and " " or "") end
  io.write(table.concat(t), "\n")'

# try_lua CMOD LMOD: both interpreters require the module from the folder
# CMOD and paint the words (or, with no test buffers, read its version);
# LuaJIT paints them again through the FFI face from the folder LMOD.
try_lua() {
  local cpath="$1/?.$so" interp
  [ -n "$testbuf" ] && cpath+=";$testbuf/?.$so"
  for interp in "$lua51" "$luajit"; do
    echo "== $(basename "$interp"): require \"Quenvaro\""
    if [ -n "$testbuf" ]; then
      LUA_CPATH=$cpath run "$interp" -e '
        local q = require "Quenvaro"
        local b = require("testbuf").new("light", 8, 0)
        q.paint(b:arg(), { width = 4, height = 2, shape = "radial" })
        local function get(i) return b:get(i) end
        '"$words" > "$tmp/lua.out"
      diff <(printf '%s\n' "$want") "$tmp/lua.out"
    else
      LUA_CPATH=$cpath run "$interp" -e 'io.write(require("Quenvaro")._VERSION, "\n")' > "$tmp/lua.out"
      diff <(echo "Quenvaro $version") "$tmp/lua.out"
    fi
  done
  echo "== luajit: require \"Quenvaro.ffi\""
  LUA_CPATH=$cpath LUA_PATH="$2/?.lua" run "$luajit" -e '
    local b = require("ffi").new("uint32_t[?]", 8)
    require("Quenvaro.ffi").paint(b, { width = 4, height = 2, shape = "radial" })
    local function get(i) return b[i] end
    '"$words" > "$tmp/ffi.out"
  diff <(printf '%s\n' "$want") "$tmp/ffi.out"
}
try_lua "$d/lib/lua/5.1" "$d/share/lua/5.1"

echo "== quenvaro-host paints a picture, finding the module in the folder by itself"
(cd "$tmp" && unset LUA_CPATH && run "$d/bin/quenvaro-host$exe" --size 33x17 --out "$tmp/try.png" \
   "$d/examples/linear.lua" 45)
[ "$(head -c 8 "$tmp/try.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]

# INSTALL.txt's pkg-config command for a folder like this one, as it is
# written there, on examples/c/example.c as prog.c; its cc is the
# platform's compiler, warnings as errors.
line=$(grep -m1 -E '^ *eval "cc prog\.c \$\(pkg-config --cflags --libs quenvaro\)"$' "$d/INSTALL.txt" | sed 's/^ *//' || true)
[ -n "$line" ] || { echo "INSTALL.txt gives no pkg-config command for a folder with a space in its name" >&2; exit 1; }
echo "== INSTALL.txt's $line"
mkdir "$tmp/pc" && cp "$d/examples/c/example.c" "$tmp/pc/prog.c"
(cd "$tmp/pc" && PKG_CONFIG_PATH="$d/lib/pkgconfig" PKG_CONFIG_LIBDIR="$d/lib/pkgconfig" CROSS_CC=$cc \
   sh -c 'cc() { command "$CROSS_CC" -std=c99 -Wall -Wextra -Wpedantic -Werror "$@"; }; '"$line")
case $platform in
  windows-x64) cp "$d/bin/quenvaro.dll" "$tmp/pc/" && run "$tmp/pc/a.exe" > "$tmp/pc.out" ;;
  *) LD_LIBRARY_PATH="$d/lib" run "$tmp/pc/a.out" > "$tmp/pc.out" ;;
esac
diff <(printf '%s\n' "$want") "$tmp/pc.out"

if [ "$platform" = linux-x86_64 ]; then
  echo "== find_package(Quenvaro)"
  cmake -S "$root/tests/install/consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$d" \
    -DEXAMPLE_SOURCE="$d/examples/c/example.c" > /dev/null
  cmake --build "$tmp/consumer" > /dev/null
  "$tmp/consumer/example" > "$tmp/cmake.out"
  diff <(printf '%s\n' "$want") "$tmp/cmake.out"
fi
if [ "$platform" = linux-x86_64 ]; then
  echo "== luarocks install the binary rock"
  luarocks install --tree "$tmp/tree" --deps-mode none "$dist/quenvaro-$version-1.$platform.rock"
  try_lua "$tmp/tree/lib/lua/5.1" "$tmp/tree/share/lua/5.1"
fi
if [ "$platform" = linux-x86_64 ]; then
  echo "== luarocks install the source rock, without the network, outside the checkout"
  cp "$dist/quenvaro-$version-1.src.rock" "$tmp/"
  # Without a network where the machine lets a process leave it.
  offline=()
  if unshare -n true 2> /dev/null; then offline=(unshare -n); fi
  (cd "$tmp" && "${offline[@]}" luarocks install --tree "$tmp/src-tree" --deps-mode none \
     "quenvaro-$version-1.src.rock" > "$tmp/src-rock.log" 2>&1) || { tail -20 "$tmp/src-rock.log"; exit 1; }
  try_lua "$tmp/src-tree/lib/lua/5.1" "$tmp/src-tree/share/lua/5.1"
fi
echo "$name: tried as a user, all passed"
