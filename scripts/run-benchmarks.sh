#!/usr/bin/env bash
# Builds the benchmark programs (release build in build-bench/) and runs
# each of them; every program prints its own table of figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTR_BENCH=ON -DTR_TESTS=OFF -DTR_GUI=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

echo "== Listing and preview"
"$build/bin/formats_bench"
echo "== Exporting DXT textures against ImageMagick"
"$build/bin/export_kinds_bench"
echo "== Rebuilding a dictionary around one edit"
"$build/bin/rebuild_bench"
echo "== A growing import and --compact on a 40 MB archive"
"$build/bin/layout_edit_bench" "$build/bench-scratch/layout-edit"
echo "== Encoders of every kind against ImageMagick (PSNR)"
QT_QPA_PLATFORM=offscreen "$build/bin/bench-level-encoders" "$build/bench-scratch"
echo "== Patch run"
"$build/bin/patcher_bench"
echo "== The check as the Check dialog runs it, and its pictures"
"$build/bin/check_pictures_bench" "$build/bench-scratch/check-pictures"
echo "== One texture applied up to 100,000 times"
"$build/bin/repeated_texture_bench"
echo "== LH5 against the LHA, 7-Zip and libarchive peers"
"$build/bin/bench-lh5-peers"
echo "== The texture list's thumbnails against decoding the same levels"
"$build/bin/thumbnail_bench" "$build/bench-scratch/thumbnails"
echo "== Create Mod of 1000 textures against one LH5 run"
"$build/bin/create_mod_bench"
echo "== The same as whole processes: texrigger --make-mod and modsplicer --apply against the coder tool"
"$root/bench/whole_process.sh" "$build"
"$root/bench/whole_process.sh" "$build" 7 game-like
echo "== A folder of 200 pictures against 200 separate imports"
"$build/bin/folder_import_bench" "$( [ -x "$root/build/bin/texrigger" ] && echo "$root/build/bin/texrigger" )"
echo "== RLE and LZH beside LH5"
"$build/bin/bench-coders-rle-lzh"
echo "== Picture preparation against ImageMagick and pngquant"
"$root/bench/pixels/run-import-bench.sh" "$build"
