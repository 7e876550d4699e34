#!/usr/bin/env bash
# Builds the Debian source package and the binary packages of the committed tree (HEAD) in
# OUT_DIR, as an archive builds them: the upstream tarball tembrix_<version>.orig.tar.gz is
# `git archive` of HEAD without debian/, the source package adds debian/ to it, and
# dpkg-buildpackage builds in the tree of both. Options after OUT_DIR go to dpkg-buildpackage; the environment's
# DEB_BUILD_OPTIONS apply (nocheck skips the tests).
#   packaging/build_deb.sh OUT_DIR [dpkg-buildpackage options]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(realpath "$1")
shift
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
upstream=${version%-*}
orig="$out/tembrix_$upstream.orig.tar.gz"
git -C "$source" archive --prefix="tembrix-$upstream/" -o "$orig" HEAD -- ':!debian'
rm -rf "$out/tembrix-$upstream"
tar -xf "$orig" -C "$out"
git -C "$source" archive --prefix="tembrix-$upstream/" HEAD debian | tar -x -C "$out"
cd "$out/tembrix-$upstream"
dpkg-buildpackage -us -uc "$@"
