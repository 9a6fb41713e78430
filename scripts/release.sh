#!/usr/bin/env bash
# Makes the downloadable archives and their checksums:
#
#   scripts/release.sh [OUT]     OUT (default dist/) gets
#     quenvaro-VERSION-linux-x86_64.tar.gz   g++, this machine's glibc
#     quenvaro-VERSION-windows-x64.zip       MinGW-w64
#     quenvaro-VERSION-linux-aarch64.tar.gz  the cross g++, its glibc
#     quenvaro-VERSION-1.linux-x86_64.rock   the LuaRocks binary rock
#     quenvaro-VERSION.tar.gz                the source (git archive of HEAD)
#     quenvaro-VERSION-1.src.rock            the LuaRocks source rock: the
#                                            source archive and the rockspec,
#                                            which builds from it offline
#     SHA256SUMS                             over all of them
#
# Each binary archive is CPack's (cmake/Release.cmake says what goes in),
# built in a release build (QUENVARO_RELEASE: reproducible, the C++ runtime
# linked in; on Linux quenvaro-host has Lua, libpng and zlib inside too,
# and needs glibc alone) under BUILD (QUENVARO_RELEASE_BUILD, default
# build/release-archives).  Two runs from the same commit give the same
# bytes, in any folder and at any time: every time in them is the commit's
# (SOURCE_DATE_EPOCH), and CPack's archives are packed once more with their
# entries sorted and owned by root, which CPack 3.25 cannot be told to do.
# QUENVARO_RELEASE_PLATFORMS picks some of the platforms (the names above;
# set empty, none: the source archive and the source rock alone);
# QUENVARO_JOBS sets the parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)
build=${QUENVARO_RELEASE_BUILD:-$root/build/release-archives}
platforms=${QUENVARO_RELEASE_PLATFORMS-linux-x86_64 windows-x64 linux-aarch64}
jobs=${QUENVARO_JOBS:-$(nproc)}
"$root/scripts/install-deps.sh" release
cd "$root"
git diff --quiet HEAD ||
  echo "release.sh: the files differ from HEAD's: the archives hold them, the source archive and the rock HEAD's" >&2

version=$(sed -n 's/^project(Quenvaro VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022

# repack ARCHIVE: the same files, sorted, owned by 0:0, at SOURCE_DATE_EPOCH.
# A tar archive holds its top folder and what is inside it, and no entry
# for the temporary folder it is packed from: tar -x gives the folder it
# unpacks into the mode and time of a "./" entry.
repack() {
  local archive=$1 tmp
  tmp=$(mktemp -d)
  case $archive in
    *.tar.gz)
      local top
      top=$(basename "$archive" .tar.gz)
      tar -xzf "$archive" -C "$tmp"
      [ "$(ls -A "$tmp")" = "$top" ] || { echo "release.sh: $archive holds more than $top/" >&2; exit 1; }
      tar -C "$tmp" --sort=name --owner=0 --group=0 --numeric-owner --format=gnu \
        --mtime="@$SOURCE_DATE_EPOCH" -cf - "$top" | gzip -9n > "$archive" ;;
    *.zip|*.rock)
      unzip -q "$archive" -d "$tmp"
      rm "$archive"
      find "$tmp" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
      (cd "$tmp" && find . -mindepth 1 | sort | zip -q -X -@ "$archive") ;;
  esac
  rm -rf "$tmp"
}

# build_archive PLATFORM PRESET [CMAKE ARGUMENTS]: configures a release build
# of the preset's toolchain (CMakePresets.json), builds it and packs it.
build_archive() {
  local platform=$1 preset=$2 dir=$build/$1
  shift 2
  echo "==== $platform"
  cmake --preset "$preset" -B "$dir" -DQUENVARO_RELEASE=ON -DQUENVARO_RELEASE_PLATFORM="$platform" \
    -DQUENVARO_BUILD_TESTS=OFF -DQUENVARO_BUILD_BENCH=OFF -DQUENVARO_BUILD_FUZZER=OFF "$@"
  cmake --build "$dir" -j "$jobs"
  rm -rf "$dir/package"
  (cd "$dir" && cpack)
  local archive
  archive=$(ls "$dir"/package/quenvaro-"$version-$platform".*)
  repack "$archive"
  cp "$archive" "$out/"
}

# binary_rock: the LuaRocks binary rock for this machine's platform, packed
# from a rock that luarocks make installed from HEAD's files into a tree of
# its own, built like a release build (its rockspec takes no options: the
# flags come through CMake's CXXFLAGS and LDFLAGS).
binary_rock() {
  local dir=$build/rock rockspec=quenvaro-$version-1.rockspec
  echo "==== the binary rock"
  rm -rf "$dir" && mkdir -p "$dir/src"
  git archive HEAD | tar -x -C "$dir/src"
  (cd "$dir/src" && CXXFLAGS="-ffile-prefix-map=$dir/src/=" LDFLAGS="-static-libstdc++ -static-libgcc" \
     luarocks make --tree "$dir/tree" "$rockspec")
  (cd "$dir" && luarocks pack --tree "$dir/tree" quenvaro "$version-1")
  local rock
  rock=$(ls "$dir"/quenvaro-"$version"-1.*.rock)
  repack "$rock"
  cp "$rock" "$out/"
  files+=("$(basename "$rock")")
}

files=()
for platform in $platforms; do
  case $platform in
    linux-x86_64)
      build_archive linux-x86_64 g++
      files+=("quenvaro-$version-linux-x86_64.tar.gz")
      binary_rock ;;
    windows-x64)
      scripts/cross-lua.sh windows build/cross-lua
      scripts/cross-png.sh windows build/cross-lua
      # ld orders a DLL's imports by the paths of the import libraries, and
      # the system's are under /usr: the Lua one is named by a path
      # relative to the link's folder (a folder of the build), which sorts
      # first wherever the build is.
      mkdir -p "$build/windows-x64/lua-import"
      cp build/cross-lua/lua51/liblua51.dll.a "$build/windows-x64/lua-import/"
      build_archive windows-x64 windows -DLUA_LIBRARY="-L../lua-import;-l:liblua51.dll.a" \
        -DQUENVARO_LUA_DLL="$root/build/cross-lua/lua51/lua51.dll"
      files+=("quenvaro-$version-windows-x64.zip") ;;
    linux-aarch64)
      scripts/cross-lua.sh aarch64 build/cross-lua
      scripts/cross-png.sh aarch64 build/cross-lua
      build_archive linux-aarch64 aarch64
      files+=("quenvaro-$version-linux-aarch64.tar.gz") ;;
    *)
      echo "release.sh: no platform $platform (linux-x86_64, windows-x64, linux-aarch64)" >&2
      exit 2 ;;
  esac
done

echo "==== the source"
git archive --format=tar --prefix="quenvaro-$version/" HEAD | gzip -9n > "$out/quenvaro-$version.tar.gz"
files+=("quenvaro-$version.tar.gz")

# The source rock, as luarocks pack makes one, but from this checkout
# rather than from the tagged repository the rockspec names: the rockspec
# with its source the archive beside it, and the archive.
echo "==== the source rock"
rock_dir=$build/src-rock
rm -rf "$rock_dir" && mkdir -p "$rock_dir"
awk -v archive="quenvaro-$version.tar.gz" -v top="quenvaro-$version" '
  /^source = \{$/ { print "source = {"; print "  url = \"" archive "\","; print "  dir = \"" top "\","; skip = 1; next }
  skip && /^\}$/ { skip = 0 }
  !skip { print }' "quenvaro-$version-1.rockspec" > "$rock_dir/quenvaro-$version-1.rockspec"
grep -q "^  url = \"quenvaro-$version.tar.gz\",$" "$rock_dir/quenvaro-$version-1.rockspec" ||
  { echo "release.sh: the rockspec's source block was not found" >&2; exit 1; }
cp "$out/quenvaro-$version.tar.gz" "$rock_dir/"
rm -f "$out/quenvaro-$version-1.src.rock"
(cd "$rock_dir" && zip -q -X "$out/quenvaro-$version-1.src.rock" "quenvaro-$version-1.rockspec" "quenvaro-$version.tar.gz")
repack "$out/quenvaro-$version-1.src.rock"
files+=("quenvaro-$version-1.src.rock")

(cd "$out" && sha256sum "${files[@]}" > SHA256SUMS && cat SHA256SUMS)
