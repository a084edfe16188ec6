#!/bin/bash
# The Wine prefix of one test run: created anew by "create" (the fixture's setup), its processes
# ended by "stop" (the fixture's cleanup).
# usage: wine_prefix.sh create <folder of Wine's own fonts> | stop
set -euo pipefail
# shellcheck source=SCRIPTDIR/wine_env.sh
source "$(dirname "$0")/wine_env.sh"

work=$(mktemp -d)
trap 'stop_display; rm -rf "$work"' EXIT

case $1 in
  create)
    fonts=$2
    stop_wine
    rm -rf "$WINEPREFIX"
    start_display 1024x768
    "$WINE_LOADER" wineboot -i
    "$WINESERVER" -w
    # Tahoma and Marlett are fonts of Windows itself. Debian's Wine keeps its own copies in a
    # folder that it does not search, so the prefix gets them where Windows has its fonts.
    cp "$fonts"/tahoma.ttf "$fonts"/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    [[ -d $WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming ]] ||
      fail "the prefix has no AppData/Roaming folder"
    ;;
  stop)
    stop_wine
    ;;
esac
