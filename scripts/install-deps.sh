#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
# Usage: scripts/install-deps.sh [build|test|bench]
#   build: compilers, CMake, Ninja, Qt 6 with its image-format plugins
#   test:  build + GoogleTest and the LHA peers the container tests run
#   bench: test + Google Benchmark and the peers the benchmarks compare with
set -euo pipefail

level=${1:-build}
pkgs=(cmake ninja-build g++ qt6-base-dev qt6-image-formats-plugins libgl-dev)
if [[ $level == test || $level == bench ]]; then
  pkgs+=(libgtest-dev googletest lhasa jlha-utils clang libclang-rt-14-dev)
fi
if [[ $level == bench ]]; then
  pkgs+=(libbenchmark-dev 7zip libarchive-tools imagemagick pngquant hyperfine)
fi

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
