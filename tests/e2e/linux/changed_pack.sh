#!/usr/bin/env bash
# Copies a pack with one byte of its first sound changed and a byte added to its last skin, and
# stamps the copy into the stub (a fixture's setup): the installer must write the changed files
# byte for byte, as no compiler came between.
# usage: changed_pack.sh FROSTLARK_PACK STUB SOURCE_PACK PACK_FOLDER INSTALLER
set -euo pipefail
frostlark_pack=$1 stub=$2 source_pack=$3 pack=$4 installer=$5
rm -rf "$pack"
mkdir -p "$(dirname "$pack")" "$(dirname "$installer")"
cp -r "$source_pack" "$pack"
sound=$(find "$pack/sounds" -name '*.mp3' | LC_ALL=C sort | head -1)
skin=$(find "$pack/skins" -name '*.zip' | LC_ALL=C sort | tail -1)
"$(dirname "$0")/../change_byte.sh" "$sound" 100 0x5A
printf 'x' >>"$skin"
exec "$frostlark_pack" "$stub" "$pack" "$installer"
