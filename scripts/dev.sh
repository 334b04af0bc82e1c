#!/usr/bin/env bash
# Installs what is missing on Debian 12, builds, and then starts the program, runs the tests or
# makes the Debian package.
#   bash scripts/dev.sh run       build the program only and start 岚镜
#   bash scripts/dev.sh test      build everything and run every test headless
#   bash scripts/dev.sh asan      the same tests built with AddressSanitizer and UBSan
#   bash scripts/dev.sh package   build the program and make lanjing_1.0_<arch>.deb (cpack -G DEB)
set -euo pipefail
cd "$(dirname "$0")/.."

# What the program needs to build and run.
program_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libqt6dbus6
  libsqlite3-dev libglib2.0-dev libxxhash-dev
  python3 fonts-wqy-microhei gstreamer1.0-plugins-good xdg-utils qt6-translations-l10n
)
# What the tests and benchmarks add: GoogleTest, a virtual display, a private session bus, and the
# validators of the desktop entry and the metainfo.
test_packages=(
  libgtest-dev googletest xvfb xauth dbus desktop-file-utils appstream
)
# What cpack needs to work out the package's library dependencies.
package_packages=(dpkg-dev)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {  # install_missing <package>...
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

run_tests() {
  local dir=$1
  # The tests must not depend on a desktop session: no display, no session bus.
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=offscreen \
    ctest --test-dir "$dir" --output-on-failure --timeout 300
}

case "${1:-}" in
  run)
    install_missing "${program_packages[@]}"
    build build -DCMAKE_BUILD_TYPE=Release -DLANJING_TESTS=OFF -DLANJING_BENCHMARKS=OFF
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "岚镜 is built (build/lanjing), but there is no display to show its window on."
      echo "Start it on a virtual display instead (package xvfb):  xvfb-run -a build/lanjing"
      exit 1
    fi
    exec build/lanjing
    ;;
  test)
    install_missing "${program_packages[@]}" "${test_packages[@]}"
    build build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_tests build-tests
    ;;
  asan)
    install_missing "${program_packages[@]}" "${test_packages[@]}"
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DLANJING_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=0 run_tests build-asan
    ;;
  package)
    install_missing "${program_packages[@]}" "${package_packages[@]}"
    build build-package -DCMAKE_BUILD_TYPE=Release -DLANJING_TESTS=OFF -DLANJING_BENCHMARKS=OFF
    (cd build-package && cpack -G DEB)
    ;;
  *)
    echo "usage: bash scripts/dev.sh run|test|asan|package" >&2
    exit 2
    ;;
esac
