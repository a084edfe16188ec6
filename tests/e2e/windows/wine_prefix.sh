#!/bin/bash
# The Wine prefix of one test run (a fixture's setup), made anew; every case works in a copy of
# its own. It is a 64-bit prefix and, where 32-bit Wine is installed, holds its 32-bit side too,
# as 64-bit Windows runs 32-bit programs: the 32-bit installer runs in the same prefix.
# usage: wine_prefix.sh <folder of Wine's own fonts>
set -euo pipefail
# shellcheck source=SCRIPTDIR/wine_env.sh
source "$(dirname "$0")/wine_env.sh"

skip_without_32_bit_wine
fonts=$1
WORK=$(mktemp -d)
trap 'stop_wine; stop_display; rm -rf "$WORK"' EXIT

rm -rf "$WINEPREFIX"
start_display
"$WINE_LOADER" wineboot -i
"$WINESERVER" -w
# Tahoma and Marlett are fonts of Windows itself. Debian's Wine keeps its own copies in a folder
# that it does not search, so the prefix gets them where Windows has its fonts.
cp "$fonts"/tahoma.ttf "$fonts"/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
[[ -d $WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming ]] ||
  fail "the prefix has no AppData/Roaming folder"
# A set-up that ran out of time leaves a prefix in which no program starts.
"$WINE_LOADER" cmd /c exit || fail "no 64-bit program starts in the prefix"
if [[ -n ${WINE_I386_LOADER:-} ]]; then
  "$WINE_LOADER" 'C:\windows\syswow64\cmd.exe' /c exit || fail "no 32-bit program starts in the prefix"
fi
