#!/bin/sh
# Installs the build into a folder of its own and checks what lands there: every file in its
# place, and the desktop entry and the metainfo as desktop-file-validate and appstreamcli read
# them. Arguments: build folder, application identifier, the two validators.
set -eu
build=$1 id=$2 desktop_file_validate=$3 appstreamcli=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/zentrova-radio "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
  "share/icons/hicolor/32x32/apps/$id.png" "share/icons/hicolor/128x128/apps/$id.png" \
  "share/icons/hicolor/256x256/apps/$id.png"; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
[ -x "$prefix/bin/zentrova-radio" ] || { echo "bin/zentrova-radio is not executable" >&2; exit 1; }

"$desktop_file_validate" "$prefix/share/applications/$id.desktop"
# Without the network: tests talk to nothing but loopback.
"$appstreamcli" validate --no-net --pedantic --explain "$prefix/share/metainfo/$id.metainfo.xml"
