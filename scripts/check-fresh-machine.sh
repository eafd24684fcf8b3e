#!/usr/bin/env bash
# Walks through what a new user does on a bare Debian 12, inside a chroot:
# only the README's steps, from a clean clone of the committed tree. A green
# run on a developer's machine can hide a package that only happened to be
# installed there; a minimal system has nothing of ours.
#
# Checks: the project's scripts install every package they need; the build
# prints no compiler warning; a live-prefix `cmake --install` leaves the file
# types known (the MIME and desktop databases rebuilt); the Debian package
# installs into the bare system with its copyright file and manual pages,
# and its file types open the right program. With --tests it also runs the
# README's test command there (a whole sanitizer build: long).
#
# Usage (as root): scripts/check-fresh-machine.sh CHROOT [--tests]
#   CHROOT: a fresh `debootstrap --variant=minbase bookworm CHROOT` (it is
#   changed: use a copy when it must stay bare).
set -euo pipefail
root=${1:?usage: check-fresh-machine.sh CHROOT [--tests]}
tests=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)

[[ -x $root/bin/bash ]] || { echo "$root holds no Debian system" >&2; exit 2; }
rm -rf "$root/home/user/project"
mkdir -p "$root/home/user"
git -C "$here" archive --format=tar --prefix=project/ HEAD | tar -x -C "$root/home/user"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# Only /proc comes from the host: the chroot keeps the device nodes
# debootstrap made, so no package script inside can touch the host's /dev.
mount -t proc proc "$root/proc"
trap 'umount -l "$root/proc" || true' EXIT

chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 TESTS="$tests" /bin/bash -euo pipefail -c '
cd /home/user/project
step() { printf "\n== %s\n" "$*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

step "the package script installs what it needs and builds the programs"
scripts/make-package.sh 2>&1 | tee /tmp/package.log
grep -E "warning:" /tmp/package.log && fail "the build printed warnings"

step "a live-prefix install leaves the file types known"
cmake --install build --prefix /usr/local >/dev/null
grep -qi ":\*\.gta3_mod$" /usr/local/share/mime/globs2 || fail "no *.GTA3_Mod type in /usr/local"
if command -v update-desktop-database >/dev/null; then
  grep -q "texrigger.desktop" /usr/local/share/applications/mimeinfo.cache || fail "no desktop database in /usr/local"
fi

step "the Debian package installs into the bare system"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./build/texrigger_*_amd64.deb >/dev/null
[[ -s /usr/share/doc/texrigger/copyright ]] || fail "no copyright file"
for program in texrigger modsplicer; do
  [[ -s /usr/share/man/man1/$program.1.gz ]] || fail "no manual page for $program"
  grep -q "^Exec=$program %f$" /usr/share/applications/$program.desktop || fail "$program.desktop"
done
[[ -f /usr/share/mime/packages/gta3-files.xml ]] || fail "the file types are not installed"
grep -q "^MimeType=application/x-gta3-texture-mod;$" /usr/share/applications/modsplicer.desktop \
  || fail "a mod does not open modsplicer"
grep -q "^MimeType=.*application/x-gta3-texture-dictionary;" /usr/share/applications/texrigger.desktop \
  || fail "a dictionary does not open texrigger"
grep -q "^MimeType=.*application/x-gta3-archive;" /usr/share/applications/texrigger.desktop \
  || fail "San Andreas' archive does not open texrigger"
texrigger --help >/dev/null || fail "texrigger --help"
[[ $(dpkg -L texrigger | grep -c -- '-window\.so$') == 2 ]] || fail "the window modules are not installed"

if [[ $TESTS == --tests ]]; then
  step "the test command"
  ./test.sh 2>&1 | tail -5
fi
step "all checks passed"
'
