#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every installed file is there:
#   check-install.sh <build folder> <app id>
set -euo pipefail
build=$1 id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
expect() {  # expect <test option> <path below the prefix>
  if ! test "$1" "$prefix/$2"; then echo "missing or wrong: $2"; failed=1; fi
}
png_size() {  # the width and height in a PNG's header
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'
}

expect -x bin/lanjing
expect -f "share/applications/$id.desktop"
expect -f "share/metainfo/$id.metainfo.xml"
expect -f "share/icons/hicolor/scalable/apps/$id.svg"
for size in 48 128 256; do
  png="share/icons/hicolor/${size}x${size}/apps/$id.png"
  expect -f "$png"
  if [ -f "$prefix/$png" ] && [ "$(png_size "$prefix/$png")" != "${size}x${size}" ]; then
    echo "wrong size: $png is $(png_size "$prefix/$png")"; failed=1
  fi
done
# The launcher starts the installed program by name and shows the installed icon.
entry="$prefix/share/applications/$id.desktop"
grep -qx 'Exec=lanjing' "$entry" || { echo "Exec is not lanjing"; failed=1; }
grep -qx "Icon=$id" "$entry" || { echo "Icon is not $id"; failed=1; }
grep -qx 'Name=岚镜' "$entry" || { echo "Name is not 岚镜"; failed=1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
  { echo "the metainfo does not name the desktop entry"; failed=1; }
# Nothing else: no test, benchmark or library lands in the prefix.
unexpected=$(cd "$prefix" && find . -type f ! -path ./bin/lanjing ! -path "./share/applications/$id.desktop" \
  ! -path "./share/metainfo/$id.metainfo.xml" ! -path "./share/icons/hicolor/*/apps/$id.*")
[ -z "$unexpected" ] || { echo "unexpected files: $unexpected"; failed=1; }
[ "$failed" -eq 0 ] && echo "installed files are complete"
exit "$failed"
