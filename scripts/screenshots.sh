#!/usr/bin/env bash
# Screenshots of 岚镜 taken under Xvfb with a CJK font, saved into docs/:
#   main-window.png   the program as a user starts it (shown in the README)
#   main-about.png    the About page
#   main-busy.png     the main window during a search of a small generated folder
#   main-done.png     the main window after that search
#   results.png       the results window of that search
# With the argument "medium" the search runs on the medium benchmark tree instead (made by
# bench/make-tree when missing) and its pictures go into docs/medium/.
# Needs xvfb, xauth, x11-utils (xwininfo), imagemagick (import) and fonts-wqy-microhei.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for tool in xvfb-run xauth xwininfo import fc-list python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "missing: ${missing[*]} (apt-get install xvfb xauth x11-utils imagemagick fontconfig python3)" >&2
  exit 1
fi
if [ -z "$(fc-list :lang=zh)" ]; then
  echo "no CJK font: every Chinese text would draw as boxes (apt-get install fonts-wqy-microhei)" >&2
  exit 1
fi

cmake -S . -B build-shots -G Ninja >/dev/null
cmake --build build-shots -j2 --target lanjing lanjing_screenshots
mkdir -p docs
work=$(mktemp -d /tmp/lj.XXXX)
trap 'rm -rf "$work"' EXIT
screen=(-a -s "-screen 0 1024x768x24")

# A program folder whose ini says the first use is over, so no Python notice covers the window.
program_folder() {
  mkdir -p "$1"
  printf '[配置]\n首次使用=否\n' >"$1/岚镜重复文件-配置.ini"
}

scale=${1:-}
if [ -z "$scale" ]; then
  # 1. The real program, copied alone into a folder of its own and started there.
  program_folder "$work/program"
  cp build-shots/lanjing "$work/program/"
  xvfb-run "${screen[@]}" bash -c '
    "$1/lanjing" & pid=$!
    id=
    for _ in $(seq 100); do
      id=$(xwininfo -root -tree | grep -F "\"岚镜-重复文件查找   1.0 \"" | awk "{print \$1}" | head -n 1)
      [ -n "$id" ] && break
      sleep 0.1
    done
    sleep 1
    status=0
    if [ -n "$id" ]; then import -window "$id" "$2" || status=1; else echo "main window not found" >&2; status=1; fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    exit $status' _ "$work/program" docs/main-window.png
  echo "saved docs/main-window.png"

  # 2. A search of a small generated folder, presented as the only drive by a mount-table fixture.
  drive="$work/d"
  mkdir -p "$drive/照片/2024" "$drive/备份/照片" "$drive/视频" "$drive/备份/视频" "$drive/下载" "$drive/文档"
  head -c $((11 << 20)) /dev/urandom >"$drive/照片/2024/海边.jpg"
  cp "$drive/照片/2024/海边.jpg" "$drive/备份/照片/海边.jpg"
  head -c $((12 << 20)) /dev/urandom >"$drive/视频/生日.mp4"
  cp "$drive/视频/生日.mp4" "$drive/备份/视频/生日.mp4"
  cp "$drive/视频/生日.mp4" "$drive/下载/生日 (1).mp4"
  head -c $((11 << 20)) /dev/urandom >"$drive/下载/光盘镜像.iso"  # same size as 海边.jpg, other content
  head -c 4096 /dev/urandom >"$drive/文档/笔记.txt"

  out=docs
elif [ "$scale" = medium ]; then
  # The medium benchmark tree: about 100,000 files, 38 groups of duplicates of 10 to 40 MiB.
  [ -f bench/trees/medium/manifest.json ] || bench/make-tree medium
  drive="$PWD/bench/trees/medium/root"
  out=docs/medium
  mkdir -p "$out"
else
  echo "usage: bash scripts/screenshots.sh [medium]" >&2
  exit 2
fi

mkdir -p "$work/system/proc/self" "$work/system/dev/disk/by-label"
printf '36 1 8:17 / %s rw - ext4 /dev/sdb1 rw\n' "$drive" >"$work/system/proc/self/mountinfo"
ln -s ../../sdb1 "$work/system/dev/disk/by-label/资料"

# The interpreter waits a moment before comparing, so that the busy window can be seen.
printf '#!/bin/sh\nsleep 2\nexec python3 "$@"\n' >"$work/slow-python"
chmod +x "$work/slow-python"

program_folder "$work/search"
xvfb-run "${screen[@]}" build-shots/lanjing_screenshots "$out" "$work/search" "$work/system" "$work/slow-python"
