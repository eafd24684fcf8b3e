#!/usr/bin/env bash
# Installs the Debian packages a command of this project needs, only those
# that are missing.
# Usage: scripts/install-deps.sh [build|test|fuzz|bench|package]
#   build:   compilers, CMake, Ninja, libsquish (DXT blocks), Qt 6 (widgets, picture readers, SVG
#            for the icons, the Wayland platform plugin)
#   test:    build + clang and its sanitizer runtimes (the test build),
#            GoogleTest, the LHA tools (lhasa and jlha check our
#            compressed streams independently) and the desktop file tools
#            the install test validates with
#   fuzz:    build + clang with its fuzzing and sanitizer runtimes
#   bench:   test + the peers the benchmarks compare with
#   package: build + what the Debian package is checked with
set -euo pipefail

level=${1:-build}
pkgs=(cmake ninja-build g++ qt6-base-dev qt6-image-formats-plugins qt6-svg-dev qt6-wayland libgl-dev libsquish-dev)
case $level in
  build) ;;
  test|bench|package)
    pkgs+=(libgtest-dev googletest lhasa jlha-utils desktop-file-utils shared-mime-info)
    [[ $level != package ]] && pkgs+=(clang libclang-rt-14-dev)
    [[ $level == bench ]] && pkgs+=(libbenchmark-dev 7zip libarchive-tools imagemagick pngquant hyperfine)
    ;;
  fuzz) pkgs+=(clang libclang-rt-14-dev) ;;
  *) echo "install-deps.sh: unknown level '$level' (build, test, fuzz, bench or package)" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages; run as root: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
# Given to apt-get itself: sudo does not pass the caller's environment on.
as_root=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive)
"${as_root[@]}" apt-get update -qq
# Without apt-utils debconf says on every install that it delays package
# configuration; installed first (its own install says it once, unheard).
if [[ $(dpkg-query -W -f='${Status}' apt-utils 2>/dev/null || true) != "install ok installed" ]]; then
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends apt-utils >/dev/null 2>&1 || true
fi
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
