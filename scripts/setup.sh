#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Tembrix needs.
# Works as root and as a user with sudo; does nothing when all are installed.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config libgtkmm-3.0-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin
  libgstreamer1.0-dev
  libgtest-dev libx11-dev libxss-dev libxtst-dev nlohmann-json3-dev
  # build: the ad-blocking lists (EasyList, EasyPrivacy) whose copy is installed with the program;
  # the tests block with them
  webext-ublock-origin-firefox
  # build: the skin's check mark, encoded from SVG as a symbolic PNG (gtk-encode-symbolic-svg)
  libgtk-3-bin
  # the manual page (scdoc source)
  scdoc
  # the Debian packages: source package from the git commit, dh's build, lintian's check
  git dpkg-dev debhelper lintian
  # run time: media, sandbox, fonts
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav bubblewrap xdg-dbus-proxy
  fonts-noto-cjk
  # run time: the SVG image loader, for icons that a theme has only as SVG
  librsvg2-common
  # tests: virtual display, window manager, X input and screenshots
  xvfb xauth xdotool openbox x11-utils imagemagick python3
  # tests: a session bus of each test's own (dbus-run-session, dbus-daemon), calls on it (gdbus)
  dbus-daemon libglib2.0-bin
  # tests: the desktop's screen saver services stood in for on the session bus (GLib's Python
  # bindings), the X server's screen saver set and read (xset)
  python3-gi x11-xserver-utils
  # tests: the accessibility bus that the program finds on the session bus (its service)
  at-spi2-core
  # tests: a busy core for the desktop test's refused maximises, and the repeat mode's CPU load
  # (scripts/test.sh --repeat N --load)
  stress-ng
  # end-to-end tests: making test video clips (gst-launch-1.0)
  gstreamer1.0-tools
  # end-to-end player tests: streams made with ffmpeg, the web players installed with npm;
  # node also checks the syntax of the program's page scripts
  ffmpeg nodejs
  # checks of the desktop entry and the AppStream metainfo
  desktop-file-utils appstream
  # fuzzing (-DTEMBRIX_FUZZ=ON): clang with libFuzzer
  clang
)

# Debian's npm, unless the installed nodejs package brings an npm of its own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
