#!/usr/bin/env bash
# Builds the release build in build/ and the Debian package of both
# programs from it: build/texrigger_<version>_amd64.deb. Install it with
#   apt-get install ./build/texrigger_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTR_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
(cd build && cpack -G DEB >/dev/null)
ls build/texrigger_*_amd64.deb
