#!/usr/bin/env bash
# Installs what is missing, builds the release build in build/, makes the
# sample game folder if it is not there, and starts the editor on its archive.
# Without a display it runs the editor's headless commands on the sample game.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTR_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"

game=sample-game
[[ -f $game/models/gta3.dir ]] || build/bin/make-sample-game "$game"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the headless commands on $game instead."
  echo
  echo "# The entries of the sample archive: number, name, byte offset, size, extension."
  build/bin/texrigger --list "$game/models/gta3.dir"
  echo
  echo "# The textures of the dictionary generic.txd, as the texture grid lists them."
  build/bin/texrigger --list "$game/models/gta3.dir" generic.txd
  echo
  echo "# The texture wall_brick written as a TGA file."
  build/bin/texrigger --save-tga "$game/models/gta3.dir" generic.txd wall_brick "$game/wall_brick.tga"
  echo "Wrote $game/wall_brick.tga"
  echo
  echo "To see the window, run this again where a display is set (DISPLAY or WAYLAND_DISPLAY),"
  echo "or start it yourself: build/bin/texrigger $game/models/gta3.dir"
  exit 0
fi

exec build/bin/texrigger "$game/models/gta3.dir"
