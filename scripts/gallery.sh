#!/usr/bin/env bash
# The main job: installs what is missing, builds the module and the host,
# and paints the gallery: each line of examples/gallery.txt into
# docs/gallery/ with quenvaro-host.  A line that fails is named, and the
# run stops there.  Then builds the playground page's engine
# (scripts/playground.sh): docs/playground/index.html opens from the file
# system.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" gallery
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENVARO_BUILD_HOST=ON \
      -DQUENVARO_BUILD_TESTS=OFF -DQUENVARO_BUILD_BENCH=OFF -DQUENVARO_BUILD_FUZZER=OFF
cmake --build "$build" -j "${QUENVARO_JOBS:-$(nproc)}" --target Quenvaro quenvaro-host make_photo

cd "$root"
# The photograph-like input, drawn by our own program.
"$build/make_photo" examples/photo.png
mkdir -p docs/gallery
keep=()
number=0
while read -r name args; do
  number=$((number + 1))
  case $name in '' | '#'*) continue ;; esac
  call="quenvaro-host --out docs/gallery/$name.png $args"
  # Word splitting of $args is wanted: they are the host's arguments.
  # shellcheck disable=SC2086
  if ! "$build/quenvaro-host" --out "docs/gallery/$name.png" $args; then
    echo "gallery.sh: examples/gallery.txt line $number ($name) failed: $call" >&2
    exit 1
  fi
  echo "$call"
  keep+=("docs/gallery/$name.png")
done < examples/gallery.txt

# Pictures whose line has gone.
for f in docs/gallery/*.png; do
  case " ${keep[*]} " in *" $f "*) ;; *) echo "removing $f"; rm -f "$f" ;; esac
done

"$root/scripts/playground.sh"
