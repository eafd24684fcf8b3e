#!/usr/bin/env bash
# cmake --install into a scratch prefix must give the programs, a valid
# desktop entry, icons and a manual page for each, and file types the MIME
# database takes; installed into a live prefix the MIME and desktop databases
# are rebuilt at once, staged under DESTDIR they are left alone.
# Usage: check_install_tree.sh BUILD_DIR SCRATCH_DIR PROGRAM...
set -euo pipefail
build=$1 scratch=$2
shift 2
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch/usr" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
share=$scratch/usr/share
[[ -f $share/mime/globs2 ]] || fail "the MIME database was not rebuilt by the install"
[[ -f $share/applications/mimeinfo.cache ]] || fail "the desktop database was not rebuilt by the install"
[[ -f $share/doc/texrigger/copyright ]] || fail "no copyright file"
DESTDIR=$scratch/staged cmake --install "$build" --prefix /usr >/dev/null
[[ -f $scratch/staged/usr/share/mime/packages/gta3-files.xml ]] || fail "staged install lacks the file types"
[[ ! -e $scratch/staged/usr/share/mime/globs2 ]] || fail "a staged install rebuilt the MIME database"
for program in "$@"; do
  [[ -x $scratch/usr/bin/$program ]] || fail "bin/$program missing"
  desktop-file-validate "$share/applications/$program.desktop" || fail "$program.desktop does not validate"
  grep -q "^Exec=$program %f$" "$share/applications/$program.desktop" || fail "$program.desktop does not run $program"
  [[ -f $share/icons/hicolor/scalable/apps/$program.svg ]] || fail "scalable $program icon missing"
  page=$share/man/man1/$program.1.gz
  [[ -f $page ]] || fail "$page missing"
  # Read whole (grep -q stops at its match and zcat would end on SIGPIPE).
  manual=$(zcat "$page")
  grep -q "^\.SH SYNOPSIS" <<<"$manual" || fail "$page has no synopsis"
  grep -qF "$program \\-\\-" <<<"$manual" || fail "$page lacks the usage lines"
  for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$program.png
    [[ -f $png ]] || fail "$png missing"
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
    (( (w1 << 24 | w2 << 16 | w3 << 8 | w4) == size && (h1 << 24 | h2 << 16 | h3 << 8 | h4) == size )) \
      || fail "$png is not $size x $size"
  done
done

# The MIME database builds from our file types, and every glob ignores case.
update-mime-database "$share/mime" || fail "update-mime-database refused gta3-files.xml"
for glob in '*.txd' '*.dir' '*.img' '*.gta3_mod'; do
  grep -qi ":$glob$" "$share/mime/globs2" || fail "no glob $glob"
done
grep -qi "^50:application/x-gta3-archive:\*\.img$" "$share/mime/globs2" || fail "*.img is not San Andreas' archive type"
grep -q "^MimeType=.*application/x-gta3-archive;" "$share/applications/texrigger.desktop" \
  || fail "texrigger.desktop does not open San Andreas' archive"
grep -q "^application/x-gta3-archive=.*texrigger.desktop" "$share/applications/mimeinfo.cache" \
  || fail "the desktop database does not give a .img to texrigger"
grep -q 'case-sensitive="true"' "$share/mime/packages/gta3-files.xml" && fail "a case-sensitive glob"
echo "install tree ok: $*"
# Passed: the scratch tree goes (a failure above keeps it to look at).
rm -rf "$scratch"
