#!/usr/bin/env bash
# Installs a build as the README tells users to (`cmake --install BUILD_DIR --prefix /usr/local`),
# into a scratch DESTDIR, and checks the installed tree: the program with the run path of an
# installed program, the skin engine and the browser module in LIBRARY_DIR (relative to the
# prefix), the desktop entry, icon, AppStream metainfo, manual page, changelog and copyright
# file, and the copy of the ad-blocking lists when LISTS is "with-lists". Then it starts the
# installed program from there on a private Xvfb screen, where it cannot write beside itself:
# the notice must come up, the engine and the module be loaded from the installed tree, and Esc
# end the program with status 0.
#   packaging/check_install.sh BUILD_DIR LIBRARY_DIR with-lists|without-lists
set -euo pipefail
build=$1
library_dir=$2
lists=$3
source "$(dirname "$0")/installed_notice.sh"

prefix="$work/destdir/usr/local"
DESTDIR="$work/destdir" cmake --install "$build" --prefix /usr/local >"$work/install.log" ||
  { cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1; }
prefix=$(realpath "$prefix")

expected=(bin/tembrix "$library_dir/hrttp.dll" "$library_dir/libtembrix-browser.so"
          "$library_dir/tembrix-filter-compiler"
          "$library_dir/page-extension/libtembrix-page-extension.so"
          "$library_dir/media-plugin/libgsttembrixmedia.so"
          share/applications/org.tembrix.Tembrix.desktop
          share/icons/hicolor/scalable/apps/org.tembrix.Tembrix.svg
          share/metainfo/org.tembrix.Tembrix.metainfo.xml share/man/man1/tembrix.1.gz
          share/doc/tembrix/changelog.gz share/doc/tembrix/copyright)
if [ "$lists" = with-lists ]; then
  expected+=(share/tembrix/filter-lists/easylist.txt share/tembrix/filter-lists/easyprivacy.txt)
fi
missing=0
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || { echo "FAIL: $file is not installed"; missing=1; }
done
[ "$missing" -eq 0 ] || { find "$work/destdir" -type f; exit 1; }
echo "installed: ${#expected[@]} files checked"
[ -x "$prefix/bin/tembrix" ] || { echo "FAIL: bin/tembrix cannot be run"; exit 1; }
gzip -t "$prefix/share/man/man1/tembrix.1.gz"

runpath=$(readelf -d "$prefix/bin/tembrix" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
echo "run path of bin/tembrix: $runpath"
[ "$runpath" = "\$ORIGIN/../$library_dir" ] ||
  { echo "FAIL: the installed program's run path is not \$ORIGIN/../$library_dir"; exit 1; }

# Where the program cannot write its engine beside itself, it loads the installed one; root
# writes anywhere, so it runs the program as a user without rights to the tree.
user=""
[ "$(id -u)" -ne 0 ] || user=nobody
chmod a-w "$prefix/bin"
start_screen
start_program "$user" "$prefix/bin/tembrix" TEMBRIX_CONTENT_FILTER=off
await_notice
pid=$(xdotool getwindowpid "$notice")
loaded() { grep -q " $1\$" "/proc/$pid/maps"; }
for _ in $(seq 300); do
  loaded "$prefix/$library_dir/libtembrix-browser.so" && break
  sleep 0.1
done
for file in hrttp.dll libtembrix-browser.so; do
  loaded "$prefix/$library_dir/$file" ||
    { echo "FAIL: $file not loaded from the installed tree"; grep -E 'hrttp|tembrix' "/proc/$pid/maps"; exit 1; }
  echo "loaded from the installed tree: $library_dir/$file"
done
[ ! -e "$prefix/bin/hrttp.dll" ] || { echo "FAIL: bin/hrttp.dll was written"; exit 1; }
decline_notice
echo "PASS"
