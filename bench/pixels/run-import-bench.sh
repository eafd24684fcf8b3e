#!/usr/bin/env bash
# Quality and speed of the picture preparation for import, against
# ImageMagick and pngquant, over photographs and artworks that Debian ships:
# the test pictures of python3-skimage and the desktop-base artwork. The
# packages are only downloaded and unpacked into a cache folder in the build (nothing of
# theirs is installed or committed).
# Usage: bench/pixels/run-import-bench.sh [BUILD_DIR]   (default build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
cache=${TR_BENCH_CACHE:-$build/bench-pictures}

"$root/scripts/install-deps.sh" bench
if [[ ! -d $cache/ex ]]; then
  mkdir -p "$cache"
  (cd "$cache" && { apt-get download python3-skimage desktop-base >/dev/null 2>&1 \
     || { apt-get update -qq && apt-get download python3-skimage desktop-base >/dev/null; }; } \
     && for d in *.deb; do dpkg -x "$d" ex; done)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTR_BENCH=ON -DTR_TESTS=OFF -DTR_GUI=OFF >/dev/null
cmake --build "$build" --target bench-import-quality bench-alpha-import-quality -j2 >/dev/null

data=$cache/ex/usr/lib/python3/dist-packages/skimage/data
pictures=(
  "$data/astronaut.png" "$data/coffee.png" "$data/chelsea.png" "$data/rocket.jpg"
  "$data/motorcycle_left.png" "$data/hubble_deep_field.jpg" "$data/retina.jpg" "$data/color.png"
  "$data/logo.png" "$data/ihc.png"
)
while IFS= read -r f; do pictures+=("$f"); done < <(find "$cache/ex/usr/share/desktop-base" -name '*.png' -size +100k | sort)

export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.gui.imageio=false"
"$build/bin/bench-import-quality" "$build/bench-scratch" "${pictures[@]}"
"$build/bin/bench-alpha-import-quality" "$build/bench-scratch" "${pictures[@]}"
