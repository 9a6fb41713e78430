#!/usr/bin/env bash
# The main job: installs what is missing, builds, and paints the gallery:
# each line of examples/gallery.txt into docs/gallery/ with quenvaro-host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target Quenvaro quenvaro-host make_photo

cd "$root"
# The photograph-like input, drawn by our own program.
"$build/make_photo" examples/photo.png
mkdir -p docs/gallery
keep=()
while read -r name args; do
  case $name in '' | '#'*) continue ;; esac
  # Word splitting of $args is wanted: they are the host's arguments.
  # shellcheck disable=SC2086
  "$build/quenvaro-host" --out "docs/gallery/$name.png" $args
  echo "quenvaro-host --out docs/gallery/$name.png $args"
  keep+=("docs/gallery/$name.png")
done < examples/gallery.txt

# Pictures whose line has gone.
for f in docs/gallery/*.png; do
  case " ${keep[*]} " in *" $f "*) ;; *) echo "removing $f"; rm -f "$f" ;; esac
done
