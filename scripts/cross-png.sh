#!/usr/bin/env bash
# zlib and libpng for the cross-built quenvaro-host, as static libraries
# from Debian's own source packages (apt-get source, with Debian's patches;
# needs the deb-src entries that install-deps.sh windows or aarch64 adds),
# built reproducibly: no build folder in the objects, archives in ar's
# deterministic mode.  The result is kept: a second run changes nothing.
#
#   scripts/cross-png.sh windows OUT   with MinGW-w64, into OUT/png
#   scripts/cross-png.sh aarch64 OUT   with aarch64-linux-gnu-gcc, into
#                                      OUT/aarch64/png
#     .../png/include: zlib.h, zconf.h, png.h, pngconf.h, pnglibconf.h
#     .../png/lib: libz.a, libpng16.a
set -euo pipefail
target=${1:-}
# The compiler, the archiver, the flags the target's sources need, and
# where the result goes.
case $target in
  windows)
    cc=x86_64-w64-mingw32-gcc-posix ar=x86_64-w64-mingw32-ar sub=png target_flags=() ;;
  aarch64)
    # zconf.h as zlib's configure leaves it on Linux (unistd.h there);
    # libpng's NEON filters off, as its SSE2 ones are on x86-64.
    cc=aarch64-linux-gnu-gcc ar=aarch64-linux-gnu-ar sub=aarch64/png
    target_flags=(-DHAVE_UNISTD_H -DPNG_ARM_NEON_OPT=0) ;;
  *) echo "usage: cross-png.sh windows|aarch64 OUT" >&2; exit 2 ;;
esac
[ $# -eq 2 ] || { echo "usage: cross-png.sh windows|aarch64 OUT" >&2; exit 2; }
out=$(mkdir -p "$2" && cd "$2" && pwd)
jobs=${QUENVARO_JOBS:-$(nproc)}
png="$out/$sub"
[ -f "$png/lib/libpng16.a" ] && [ -f "$png/lib/libz.a" ] && exit 0

mkdir -p "$out/src"
cd "$out/src"

# unpack_source PACKAGE: unpacks Debian's source of PACKAGE once, patched, and
# prints its folder.  The newest version the archive serves: a mirror's
# index can name a security update whose files it does not have yet, so
# each version apt-cache lists is tried, newest first.
unpack_source() {
  local package=$1 dir version
  dir=$(find "$out/src" -maxdepth 1 -type d -name "$package-*" | head -1)
  if [ -z "$dir" ]; then
    local log="$out/src/apt-$package.log"
    : > "$log"
    for version in "" $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -urV); do
      apt-get source "$package${version:+=$version}" >> "$log" 2>&1 && break
    done
    dir=$(find "$out/src" -maxdepth 1 -type d -name "$package-*" | head -1)
    [ -n "$dir" ] || { cat "$log" >&2; return 1; }
  fi
  echo "$dir"
}

# build_library FOLDER LIBRARY FLAGS... -- SOURCES...: LIBRARY from the
# sources' objects, compiled in a folder of the target's own (a copy of
# FOLDER's sources), so that the targets' objects never mix.
build_library() {
  local src=$1 library=$2 flags=() dir
  shift 2
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  dir="$out/src/$target-$(basename "$src")"
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$src"/*.c "$src"/*.h "$dir/"
  printf '%s.c\n' "$@" | (cd "$dir" && xargs -P "$jobs" -I{} \
    "$cc" -O2 -ffile-prefix-map="$out/"= "${target_flags[@]}" "${flags[@]}" -c {})
  rm -f "$library"
  (cd "$dir" && "$ar" rcsD "$library" "${@/%/.o}")
}

zlib=$(unpack_source zlib)
libpng=$(unpack_source libpng1.6)
rm -rf "$png"
mkdir -p "$png/include" "$png/lib"

build_library "$zlib" "$png/lib/libz.a" -- adler32 compress crc32 deflate gzclose gzlib gzread gzwrite \
  infback inffast inflate inftrees trees uncompr zutil
cp "$zlib/zlib.h" "$zlib/zconf.h" "$png/include/"

# libpng's default configuration, as its own builds without configure
# take it (the prebuilt pnglibconf.h); no SIMD code.
cp "$libpng/scripts/pnglibconf.h.prebuilt" "$libpng/pnglibconf.h"
build_library "$libpng" "$png/lib/libpng16.a" -I"$png/include" -- png pngerror pngget pngmem pngpread \
  pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite pngwtran pngwutil
cp "$libpng/png.h" "$libpng/pngconf.h" "$libpng/pnglibconf.h" "$png/include/"
echo "$target libpng and zlib: $png/lib/libpng16.a, $png/lib/libz.a"
