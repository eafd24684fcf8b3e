#!/usr/bin/env bash
# The Debian package: built by CPack from the build tree, named
# texrigger_<version>_amd64.deb, depending on Debian's Qt 6 packages,
# holding both programs with their desktop files, icons and file types;
# unpacked into a scratch root, both programs answer --help.
# Usage: check_package.sh BUILD_DIR SCRATCH_DIR VERSION PROGRAM...
set -euo pipefail
build=$1 scratch=$2 version=$3
shift 3
rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
deb=$scratch/texrigger_${version}_amd64.deb
[[ -f $deb ]] || fail "no $deb (have: $(ls "$scratch"))"
depends=$(dpkg-deb -f "$deb" Depends)
for qt in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6; do
  [[ $depends == *$qt* ]] || fail "Depends lacks $qt: $depends"
done
files=$(dpkg-deb -c "$deb")
for path in ./usr/share/mime/packages/gta3-files.xml ./usr/share/doc/texrigger/copyright; do
  [[ $files == *"$path"* ]] || fail "$path not in the package"
done
dpkg-deb -x "$deb" "$scratch/root"
for program in "$@"; do
  for path in "./usr/bin/$program" "./usr/share/applications/$program.desktop" \
              "./usr/share/icons/hicolor/scalable/apps/$program.svg" "./usr/share/man/man1/$program.1.gz"; do
    [[ $files == *"$path"* ]] || fail "$path not in the package"
  done
  # The whole output first: grep -q would stop reading at its match, and
  # a program still writing would end on SIGPIPE, failing the pipeline.
  help=$("$scratch/root/usr/bin/$program" --help) || fail "$program --help from the package exits non-zero"
  [[ $help == *Usage* ]] || fail "$program --help from the package"
done
echo "package ok: $deb"
# Passed: the scratch tree goes (a failure above keeps it to look at).
rm -rf "$scratch"
