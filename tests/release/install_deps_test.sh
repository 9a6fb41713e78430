#!/usr/bin/env bash
# scripts/install-deps.sh judges a machine by its tools and headers: with
# the Debian package database out of sight (another distribution) a
# machine that has them all passes without calling apt-get; a missing
# compiler is reported by name; and the main job asks for less than the
# tests.  Usage: install_deps_test.sh SOURCE_DIR
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install_deps_test: $*" >&2; exit 1; }

# No package database, and an apt-get that only says it was called.
mkdir "$tmp/bin"
printf '#!/bin/sh\nexit 1\n' > "$tmp/bin/dpkg-query"
printf '#!/bin/sh\necho "$@" >> %s/apt-get.log\nexit 1\n' "$tmp" > "$tmp/bin/apt-get"
chmod +x "$tmp/bin/dpkg-query" "$tmp/bin/apt-get"
export PATH="$tmp/bin:$PATH"

for job in module playground gallery bench test; do
  bash "$src/scripts/install-deps.sh" "$job" || fail "$job: a machine with everything did not pass"
done
[ ! -e "$tmp/apt-get.log" ] || fail "apt-get was called: $(cat "$tmp/apt-get.log")"

# A compiler that is not there is named, and its package asked for.
if CXX=no-such-compiler bash "$src/scripts/install-deps.sh" module 2> "$tmp/err"; then
  fail "a missing compiler passed"
fi
grep -q "a C++17 compiler (no-such-compiler)" "$tmp/err" || fail "the missing compiler is not named: $(cat "$tmp/err")"

# The main job needs no test tools; the tests need them.
gallery=$(bash "$src/scripts/install-deps.sh" --needs gallery)
tests=$(bash "$src/scripts/install-deps.sh" --needs test)
for tool in busted luajit GoogleTest "Google Benchmark" clang++ "the libFuzzer runtime" \
    "the ThreadSanitizer runtime" Chromium ChromeDriver "Selenium for python3"; do
  ! grep -qxF "$tool" <<< "$gallery" || fail "the main job asks for $tool"
  grep -qxF "$tool" <<< "$tests" || fail "the tests do not ask for $tool"
done
for tool in libpng Emscripten; do
  grep -qxF "$tool" <<< "$gallery" || fail "the main job does not ask for $tool"
done
# --list names the packages to install, each once.
packages=$(bash "$src/scripts/install-deps.sh" --list module)
[ "$packages" = "$(printf '%s\n' cmake make g++ liblua5.1-0-dev)" ] || fail "--list module: $packages"
packages=$(bash "$src/scripts/install-deps.sh" --list test 2> /dev/null)
[ "$(sort <<< "$packages" | uniq -d)" = "" ] || fail "--list test names a package twice"
grep -qxF love <<< "$packages" || fail "--list test does not name love"
! grep -q "@" <<< "$packages" || fail "--list test names something that is no package"
echo "install-deps.sh checks what is there, not package names"
