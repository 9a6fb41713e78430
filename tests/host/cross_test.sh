#!/usr/bin/env bash
# A cross-built quenvaro-host (quenvaro-host.exe under Wine, the aarch64
# host under qemu), judged against this machine's build of the host: gallery pictures (a canvas, Quenvaro.paint on the photo, a PNG on
# standard output) whose pixels must equal the native host's; a script that
# passes a wrong size, which must fail with the module's Lua error; and a
# run interrupted by Ctrl-C while writing.  Each run writes over an earlier
# out.png: a success must replace it and leave nothing else in the folder,
# a failure must leave the folder as it was.  The host finds the module
# beside itself (LUA_CPATH unset), in a folder of a UTF-8 name too.
#   cross_test.sh SOURCE_DIR NATIVE_HOST "EMULATOR" HOST
set -uo pipefail
src=$1 native=$2 emulator=$3 host=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset LUA_CPATH
export LC_ALL=C.UTF-8
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# on_target ARGS...: the host under the emulator, from the top folder.
on_target() {
  # shellcheck disable=SC2086  # the emulator is a command and its words
  (cd "$src" && exec $emulator "$host" "$@" < /dev/null)
}

# same_pixels A B: both PNGs decoded and encoded again by the native host
# (with a script that paints nothing), so that the bytes compared depend on
# the pixels alone, not on how each build's libpng and zlib compress.
printf -- '-- paints nothing\n' > "$tmp/nothing.lua"
same_pixels() {
  "$native" --in "$1" --out "$tmp/a.png" "$tmp/nothing.lua" &&
    "$native" --in "$2" --out "$tmp/b.png" "$tmp/nothing.lua" &&
    cmp -s "$tmp/a.png" "$tmp/b.png"
}

# fresh_folder NAME: a folder holding an earlier out.png; prints its path.
fresh_folder() {
  mkdir "$tmp/$1" && echo "an earlier result" > "$tmp/$1/out.png" && echo "$tmp/$1"
}
# holds DIR: what is in DIR, on one line.
# shellcheck disable=SC2012  # names of our own making
holds() { ls -A "$1" | tr '\n' ' '; }
# as_before DIR: DIR holds its earlier out.png and nothing else.
as_before() { [ "$(holds "$1")" = "out.png " ] && [ "$(cat "$1/out.png")" = "an earlier result" ]; }

# NAME|ARGUMENTS (gallery.txt's, without --out).
pictures=(
  "linear-0|--size 320x180 examples/linear.lua 0"
  "rectangle|--in examples/photo.png examples/rectangle.lua"
)
for row in "${pictures[@]}"; do
  name=${row%%|*}
  read -ra args <<< "${row#*|}"
  dir=$(fresh_folder "$name")
  (cd "$src" && "$native" --out "$tmp/$name.native.png" "${args[@]}") || { fail "$name: the native host failed"; continue; }
  on_target --out "$dir/out.png" "${args[@]}" 2> "$tmp/err"
  status=$?
  if [ "$status" -ne 0 ]; then
    fail "$name: status $status: $(tr -d '\r' < "$tmp/err")"
  elif [ "$(holds "$dir")" != "out.png " ]; then
    fail "$name: the folder holds $(holds "$dir")"
  elif ! same_pixels "$dir/out.png" "$tmp/$name.native.png"; then
    fail "$name: other pixels than the native host's"
  fi
done

# --out -: the PNG on standard output, in binary (text mode would add a
# carriage return before each byte 0x0A).
(cd "$src" && "$native" --size=64x48 --out - examples/radial.lua 1 > "$tmp/stdout.native.png")
if ! on_target --size=64x48 --out - examples/radial.lua 1 > "$tmp/stdout.png" 2> "$tmp/err"; then
  fail "--out -: $(tr -d '\r' < "$tmp/err")"
elif ! same_pixels "$tmp/stdout.png" "$tmp/stdout.native.png"; then
  fail "--out -: not the native host's pixels"
fi

# UTF-8 names everywhere: the host and the module (on Windows with
# lua51.dll), the script, the input and the output in a folder named in
# three scripts (Latin, Cyrillic, Greek).  The Windows host's manifest
# makes its code page UTF-8; Wine reads the command line in the locale's
# charset (LC_ALL above).
utf8="$tmp/ünï-тест-δ"
mkdir "$utf8"
cp "$host" "$utf8/"
for f in Quenvaro.dll lua51.dll Quenvaro.so; do
  [ ! -e "$(dirname "$host")/$f" ] || cp "$(dirname "$host")/$f" "$utf8/"
done
cp "$src/examples/photo.png" "$utf8/фото.png"
cp "$src/examples/rectangle.lua" "$utf8/полоса.lua"
echo "an earlier result" > "$utf8/вывод.png"
(cd "$src" && "$native" --in examples/photo.png --out "$tmp/utf8.native.png" examples/rectangle.lua)
# shellcheck disable=SC2086
if ! (cd "$utf8" && exec $emulator "$utf8/$(basename "$host")" --in фото.png --out вывод.png полоса.lua \
      < /dev/null 2> "$tmp/err"); then
  fail "UTF-8 names: $(tr -d '\r' < "$tmp/err")"
elif ! same_pixels "$utf8/вывод.png" "$tmp/utf8.native.png"; then
  fail "UTF-8 names: not the native host's pixels"
fi

# A size the buffer does not have: the module's Lua error, status 1.
printf '%s\n' 'local pixels, width, height = ...' \
  'require("Quenvaro").QuenvaroLine(pixels, width, height + 1, 100, 1)' > "$tmp/one_row_more.lua"
dir=$(fresh_folder wrong-size)
on_target --size 320x180 --out "$dir/out.png" "$tmp/one_row_more.lua" 2> "$tmp/err"
status=$?
err=$(tr -d '\r' < "$tmp/err")
expected="QuenvaroLine: pixel buffer of 230400 bytes is too small for 320x181 pixels (231680 bytes)"
if [ "$status" -ne 1 ]; then
  fail "wrong size: status $status, not 1: $err"
elif [[ $err != *"$expected"* || $err != *"stack traceback:"* ]]; then
  fail "wrong size: no Lua error with a traceback: $err"
elif ! as_before "$dir"; then
  fail "wrong size: the folder changed: $(holds "$dir")"
fi

# Ctrl-C (SIGINT, which qemu passes on and Wine turns into the console's
# Ctrl-C event) as soon as the hidden temporary file has bytes: the folder
# as it was.  The exit status is not judged: Wine's default handler exits
# with 0, Windows's with STATUS_CONTROL_C_EXIT.
dir=$(fresh_folder ctrl-c)
# shellcheck disable=SC2086
(cd "$dir" && exec $emulator "$host" --size 6000x6000 --out out.png "$src/tests/host/scripts/paint.lua" 30 7 0.3 \
  < /dev/null > /dev/null 2>&1) &
pid=$!
seen=false
for _ in $(seq 1 24000); do
  if [ -n "$(find "$dir" -name '.out.png.*' -size +0c)" ]; then seen=true; break; fi
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.005
done
if $seen; then kill -INT "$pid"; else kill -KILL "$pid" 2> /dev/null; fi
wait "$pid"
if ! $seen; then
  fail "Ctrl-C: the host never started writing"
elif ! as_before "$dir"; then
  fail "Ctrl-C: the folder changed: $(holds "$dir")"
fi

[ "$failed" -eq 0 ] && echo "$(basename "$host") paints the native host's pixels and fails as it does"
[ "$failed" -eq 0 ]
