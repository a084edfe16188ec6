#!/bin/bash
# A Wine prefix whose displays have another resolution (a fixture's setup): a copy of the test
# run's prefix, given the resolution in pixels per inch as the user's LogPixels, the value that
# Wine 8 reports to every program, through GetDeviceCaps and GetDpiForMonitor alike (the
# machine-wide value under Hardware Profiles\Current\Software\Fonts counts only without it).
# usage: wine_dpi_prefix.sh <dpi>
set -euo pipefail
# shellcheck source=SCRIPTDIR/wine_env.sh
source "$(dirname "$0")/wine_env.sh"

skip_without_32_bit_wine
dpi=$1
WORK=$(mktemp -d)
trap 'stop_wine; stop_display; rm -rf "$WORK"' EXIT

rm -rf "$WINEPREFIX"
cp -a "${WINE_BASE_PREFIX:?}" "$WINEPREFIX"
start_display
"$WINE_LOADER" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
# The server writes the registry to the prefix's files when it ends.
stop_wine
grep -q "^\"LogPixels\"=dword:$(printf %08x "$dpi")" "$WINEPREFIX/user.reg" ||
  fail "LogPixels is not in the prefix's user registry"
