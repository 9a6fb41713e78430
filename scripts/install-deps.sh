#!/usr/bin/env bash
# Makes sure that what a command needs is there, and installs the Debian
# packages that provide whatever is missing.
#
#   scripts/install-deps.sh [JOB]          check, then install what is missing
#   scripts/install-deps.sh --list [JOB]   print the Debian packages of JOB's
#                                          needs, one a line (for apt-get install)
#   scripts/install-deps.sh --needs [JOB]  print JOB's needs by name, one a line
#
# JOB is module (Quenvaro.so alone), playground (the playground page's
# engine, in WebAssembly), gallery (the main job: the module, the host, the
# gallery and the playground page), bench, windows (Quenvaro.dll and quenvaro-host.exe
# cross-built and tested under Wine), aarch64 (cross-built and tested under
# qemu), release (scripts/release.sh), or test (everything; the default).
# Each need is checked for what it is (a program on PATH, a header or
# library the compiler finds, a flag it accepts), not for a package name,
# so a machine that has them some other way passes.  What is missing is
# installed with apt-get as root; otherwise, or without apt-get, the script
# says what is missing and how to get it, and fails.
set -euo pipefail

cxx=${CXX:-c++}

# Each check succeeds when the need is met.
program() { command -v "$1" > /dev/null 2>&1; }
# Compiles (and links, with $2 as extra flags) a tiny program with compiler $1.
builds() {
  local compiler=$1 flags=$2 source=$3 out
  program "$compiler" || return 1
  out=$(mktemp)
  # shellcheck disable=SC2086  # the flags are words
  printf '%s\n' "$source" | "$compiler" -x c++ - $flags -o "$out" > /dev/null 2>&1
  local rc=$?
  rm -f "$out"
  return $rc
}
header() { printf '#include <%s>\n' "$1" | "$cxx" -E -x c++ - > /dev/null 2>&1; }
library() { [ "$("$cxx" -print-file-name="$1" 2> /dev/null)" != "$1" ]; }

lua_headers() { header lua5.1/lua.h || header lua51/lua.h || header lua.h; }
lua_shared() { library liblua5.1.so || library liblua51.so || library liblua.so; }
lua_static() { library liblua5.1.a || library liblua51.a; }
openmp_gxx() { builds "$cxx" -fopenmp '#include <omp.h>
int main() { return omp_get_max_threads() > 0 ? 0 : 1; }'; }
openmp_clang() { builds clang++ -fopenmp '#include <omp.h>
int main() { return omp_get_max_threads() > 0 ? 0 : 1; }'; }
fuzzer_runtime() { builds clang++ -fsanitize=fuzzer 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'; }
tsan_runtime() { builds clang++ -fsanitize=thread '#include <thread>
int main() { std::thread t([] {}); t.join(); return 0; }'; }
mpfr() { builds "$cxx" "-lmpfr -lgmp" '#include <mpfr.h>
int main() { return mpfr_get_default_prec() > 0 ? 0 : 1; }'; }
# Emscripten's JavaScript optimiser loads acorn; scripts/playground.sh puts
# Debian's node modules on NODE_PATH.
acorn() { program node && NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs" node -e 'require("acorn")' > /dev/null 2>&1; }
# Debian's python3-selenium is for Debian's python3, which may not be the
# first on PATH.
selenium() { local py; for py in python3 /usr/bin/python3; do program "$py" && "$py" -c 'import selenium' 2> /dev/null && return 0; done; return 1; }
libpng() { builds "$cxx" -lpng '#include <png.h>
int main() { return png_access_version_number() > 0 ? 0 : 1; }'; }

mingw_posix() { builds x86_64-w64-mingw32-g++-posix -static '#include <thread>
int main() { std::thread t([] {}); t.join(); return 0; }'; }
aarch64_gxx() { builds aarch64-linux-gnu-g++ '' '#include <thread>
int main() { std::thread t([] {}); t.join(); return 0; }'; }
wine() { program wine64 || [ -x /usr/lib/wine/wine64 ]; }
googletest_source() { [ -f /usr/src/googletest/CMakeLists.txt ]; }
# apt-get source finds Debian's source packages.
deb_src() { program apt-get && apt-cache showsrc lua5.1 2> /dev/null | grep -q '^Package:'; }

# Debian's source packages come from the same archive as its binary ones: a
# deb-src twin of each enabled deb entry, in a file of its own.
add_deb_src() {
  local list=/etc/apt/sources.list.d/quenvaro-deb-src
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] && [ "$f" != "$list.list" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f"
    done
  } > "$list.list"
  [ -s "$list.list" ] || rm -f "$list.list"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$list.sources" ] || continue
    # Each stanza whose Types has deb, again with Types: deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && !/(^|\n)Enabled: *no/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f"
  done > "$list.sources"
  [ -s "$list.sources" ] || rm -f "$list.sources"
}

# need NAME CHECK DEBIAN-PACKAGE, in the order they are checked; the
# package @deb-src stands for deb-src entries beside the deb ones.
needs_module=(
  "cmake|program cmake|cmake"
  "make|program make|make"
  "a C++17 compiler ($cxx)|program $cxx|g++"
  "the Lua 5.1 headers|lua_headers|liblua5.1-0-dev"
)
needs_playground=(
  "cmake|program cmake|cmake"
  "make|program make|make"
  "Emscripten|program emcmake|emscripten"
  "node.js, for Emscripten|program node|nodejs"
  "acorn, for Emscripten's optimiser|acorn|node-acorn"
)
needs_gallery=(
  "${needs_module[@]}"
  "the Lua 5.1 library|lua_shared|liblua5.1-0-dev"
  "libpng|libpng|libpng-dev"
  "${needs_playground[@]}"
)
# The playground page's test: headless Chromium driven by Selenium.
needs_page_test=(
  "${needs_playground[@]}"
  "Chromium|program chromium|chromium"
  "ChromeDriver|program chromedriver|chromium-driver"
  "Selenium for python3|selenium|python3-selenium"
)
needs_bench=(
  "${needs_module[@]}"
  "Google Benchmark|header benchmark/benchmark.h|libbenchmark-dev"
  "OpenMP for $cxx|openmp_gxx|g++"
  "lscpu|program lscpu|util-linux"
  "gnuplot, for the plot|program gnuplot|gnuplot-nox"
  "python3, for the plot|program python3|python3"
)
needs_test=(
  "${needs_gallery[@]}"
  "${needs_bench[@]}"
  "GoogleTest|header gtest/gtest.h|libgtest-dev"
  "pkg-config|program pkg-config|pkg-config"
  "MPFR|mpfr|libmpfr-dev"
  "zlib|header zlib.h|zlib1g-dev"
  "OpenMP for $cxx|openmp_gxx|g++"
  "taskset|program taskset|util-linux"
  "the static Lua 5.1 library|lua_static|liblua5.1-0-dev"
  "lua5.1|program lua5.1|lua5.1"
  "luajit|program luajit|luajit"
  "busted|program busted|lua-busted"
  "luarocks|program luarocks|luarocks"
  "git|program git|git"
  "nm|program nm|binutils"
  "clang++|program clang++|clang"
  "OpenMP for clang++|openmp_clang|libomp-dev"
  "the libFuzzer runtime|fuzzer_runtime|libclang-rt-14-dev"
  "the ThreadSanitizer runtime|tsan_runtime|libclang-rt-14-dev"
  "${needs_page_test[@]}"
  "LÖVE, for the README's example|program love|love"
  "xvfb-run, for LÖVE without a display|program xvfb-run|xvfb"
  "xauth, for xvfb-run|program xauth|xauth"
  "zip, for a .love file|program zip|zip"
)
needs_windows=(
  "cmake|program cmake|cmake"
  "make|program make|make"
  "gcc, to build LuaJIT's build tools|program gcc|gcc"
  "MinGW-w64 g++, posix threads|mingw_posix|g++-mingw-w64-x86-64-posix"
  "MinGW-w64 objdump|program x86_64-w64-mingw32-objdump|binutils-mingw-w64-x86-64"
  "wine64|wine|wine64"
  "GoogleTest's source|googletest_source|googletest"
  "apt-get source's unpacker|program dpkg-source|dpkg-dev"
  "xz, for the source packages|program xz|xz-utils"
  "bzip2, for zlib's source package|program bzip2|bzip2"
  "Debian's source packages (deb-src)|deb_src|@deb-src"
)
needs_aarch64=(
  "cmake|program cmake|cmake"
  "make|program make|make"
  "gcc, to build LuaJIT's build tools|program gcc|gcc"
  "aarch64 g++|aarch64_gxx|g++-aarch64-linux-gnu"
  "qemu-aarch64|program qemu-aarch64|qemu-user"
  "GoogleTest's source|googletest_source|googletest"
  "apt-get source's unpacker|program dpkg-source|dpkg-dev"
  "xz, for the source packages|program xz|xz-utils"
  "Debian's source packages (deb-src)|deb_src|@deb-src"
)
# scripts/release.sh: the Windows and aarch64 builds, then the archives
# (the Linux host linked to the static Lua, libpng and zlib), the binary
# rock and the checksums.
needs_release=(
  "${needs_gallery[@]}"
  "the static Lua 5.1 library|lua_static|liblua5.1-0-dev"
  "the static libpng|library libpng16.a|libpng-dev"
  "the static zlib|library libz.a|zlib1g-dev"
  "${needs_windows[@]}"
  "${needs_aarch64[@]}"
  "git|program git|git"
  "zip|program zip|zip"
  "unzip|program unzip|unzip"
  "readelf|program readelf|binutils"
  "luarocks|program luarocks|luarocks"
  "pkg-config|program pkg-config|pkg-config"
)

list=
case ${1:-} in
  --list|--needs) list=${1#--}; shift ;;
esac
job=${1:-test}
case $job in
  module) needs=("${needs_module[@]}") ;;
  playground) needs=("${needs_playground[@]}") ;;
  gallery) needs=("${needs_gallery[@]}") ;;
  bench) needs=("${needs_bench[@]}") ;;
  windows) needs=("${needs_windows[@]}") ;;
  aarch64) needs=("${needs_aarch64[@]}") ;;
  release) needs=("${needs_release[@]}") ;;
  test) needs=("${needs_test[@]}" "${needs_windows[@]}" "${needs_aarch64[@]}" "${needs_release[@]}") ;;
  *) echo "install-deps.sh: unknown job '$job' (module, playground, gallery, bench, windows, aarch64, release or test)" >&2; exit 2 ;;
esac

# Each need once, in its first place.
unique=() seen="|"
for n in "${needs[@]}"; do
  case $seen in *"|${n%%|*}|"*) continue ;; esac
  seen+="${n%%|*}|"
  unique+=("$n")
done
needs=("${unique[@]}")

if [ "$list" = needs ]; then
  for n in "${needs[@]}"; do echo "${n%%|*}"; done
  exit 0
fi
if [ "$list" = list ]; then
  listed="|"
  for n in "${needs[@]}"; do
    package=${n##*|}
    case $listed in *"|$package|"*) continue ;; esac
    listed+="$package|"
    if [ "$package" = @deb-src ]; then
      echo "install-deps.sh: $job also needs deb-src entries for apt-get source (the script adds them)" >&2
    else
      echo "$package"
    fi
  done
  exit 0
fi

# What is missing, and the packages that bring it.
missing_names=() packages=()
check_all() {
  missing_names=() packages=()
  local n name check package
  for n in "${needs[@]}"; do
    IFS='|' read -r name check package <<< "$n"
    # shellcheck disable=SC2086  # the check is a command and its words
    if ! $check; then
      missing_names+=("$name")
      case " ${packages[*]} " in *" $package "*) ;; *) packages+=("$package") ;; esac
    fi
  done
}
check_all
[ ${#missing_names[@]} -eq 0 ] && exit 0

{
  echo "Missing for '$job':"
  printf '  %s\n' "${missing_names[@]}"
} >&2
source_entries=false binaries=()
for package in "${packages[@]}"; do
  if [ "$package" = "@deb-src" ]; then source_entries=true; else binaries+=("$package"); fi
done
if ! program apt-get; then
  echo "Install them with your system's packages (on Debian: ${packages[*]})." >&2
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Install them with:" >&2
  [ ${#binaries[@]} -gt 0 ] && echo "  sudo apt-get install ${binaries[*]}" >&2
  $source_entries && echo "  and a deb-src entry for each deb one in /etc/apt/sources.list(.d), then sudo apt-get update" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if $source_entries; then
  echo "Adding deb-src entries: /etc/apt/sources.list.d/quenvaro-deb-src.*"
  add_deb_src
fi
apt-get update -qq
if [ ${#binaries[@]} -gt 0 ]; then
  echo "Installing: ${binaries[*]}"
  apt-get install -y -qq --no-install-recommends "${binaries[@]}"
fi
check_all
if [ ${#missing_names[@]} -ne 0 ]; then
  echo "Still missing after apt-get: ${missing_names[*]}" >&2
  exit 1
fi
