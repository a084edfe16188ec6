#!/usr/bin/env bash
# Writes a pack whose manifest names one sound of a 60,000-character name that the pack lacks,
# and stamps it into the stub (a fixture's setup): its error box holds a very long text.
# usage: long_name_pack.sh FROSTLARK_PACK STUB PACK_FOLDER INSTALLER
set -euo pipefail
frostlark_pack=$1 stub=$2 pack=$3 installer=$4
rm -rf "$pack"
mkdir -p "$pack/sounds" "$(dirname "$installer")"
name=$(printf 'Frostlark%04d_' $(seq 0 4285))
name=${name:0:60000}
printf '%s.mp3\r\n' "$name" >"$pack/contents"
exec "$frostlark_pack" "$stub" "$pack" "$installer"
