#!/usr/bin/env bash
# Installs what is missing on Debian 12, builds, and then starts the program or runs the tests.
#   bash scripts/dev.sh run     build and start 岚镜
#   bash scripts/dev.sh test    build and run every test headless
#   bash scripts/dev.sh asan    the same tests built with AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libqt6dbus6
  libsqlite3-dev libglib2.0-dev libxxhash-dev libgtest-dev googletest
  python3 xvfb xauth dbus
  fonts-wqy-microhei gstreamer1.0-plugins-good xdg-utils
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for package in "${packages[@]}"; do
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
    install_missing
    build build -DCMAKE_BUILD_TYPE=Release
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "岚镜 is built (build/lanjing), but there is no display to show its window on."
      echo "Start it on a virtual display instead:  xvfb-run -a build/lanjing"
      exit 1
    fi
    exec build/lanjing
    ;;
  test)
    install_missing
    build build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_tests build-tests
    ;;
  asan)
    install_missing
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DLANJING_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=0 run_tests build-asan
    ;;
  *)
    echo "usage: bash scripts/dev.sh run|test|asan" >&2
    exit 2
    ;;
esac
