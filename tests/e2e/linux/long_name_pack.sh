#!/usr/bin/env bash
# Writes a pack whose manifest names one sound of a 60,000-character name that the pack lacks,
# and builds the Linux installer with it (a fixture's setup): its error box holds a very long text.
# usage: long_name_pack.sh SOURCE_TREE BUILD_TREE PACK_FOLDER
set -euo pipefail
source_tree=$1 build_tree=$2 pack=$3
rm -rf "$pack"
mkdir -p "$pack/sounds"
name=$(printf 'Frostlark%04d_' $(seq 0 4285))
name=${name:0:60000}
printf '%s.mp3\r\n' "$name" >"$pack/contents"
exec "$(dirname "$0")/build_installer.sh" "$source_tree" "$build_tree" "$pack"
