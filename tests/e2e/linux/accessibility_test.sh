#!/usr/bin/env bash
# End-to-end tests of the Linux installer's accessible tree on the AT-SPI bus:
#   accessibility_test.sh CASE INSTALLER PACK WORK
# "environment" and "root_property": a screen reader (atspi_reader.py) follows a whole run on a
# private accessibility bus that is announced in AT_SPI_BUS_ADDRESS or by the root window's
# AT_SPI_BUS property. "no_bus": without an announced bus the running installer has loaded
# neither ATK nor GLib, and its file names neither.
# shellcheck source=lib.sh
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

readonly CASE=$1 INSTALLER=$2 PACK=$3 # INSTALLER and PACK are read by lib.sh
prepare_work "$4"
open_display

# The libraries that only the accessibility module brings.
readonly ACCESSIBILITY_LIBRARIES='lib(atk-1\.0|atk-bridge|atspi|glib-2\.0|gobject-2\.0|dbus-1)\.so'

case_no_bus() {
  unset AT_SPI_BUS_ADDRESS
  start_installer
  wait_for_window
  local maps
  maps=$(cat "/proc/$INSTALLER_PID/maps")
  grep -q 'libX11\.so' <<<"$maps" || fail "the installer's maps were not read"
  refute "the installer loaded $(grep -oE "$ACCESSIBILITY_LIBRARIES" <<<"$maps" | head -n1)" \
    grep -qE "$ACCESSIBILITY_LIBRARIES" <<<"$maps"
  refute "the installer's file needs $(readelf -d "$INSTALLER" | grep -oE "$ACCESSIBILITY_LIBRARIES")" \
    grep -qE "$ACCESSIBILITY_LIBRARIES" <(readelf -d "$INSTALLER")
  note "no accessibility library loaded or needed"
}

case_reader() {
  local count
  count=$(pack_files | wc -l)
  dbus-run-session -- bash "$(dirname "$0")/atspi_session.sh" "$CASE" "$INSTALLER" "$count" \
    >"$WORK/reader.log" 2>&1 || fail "the reader failed: $(grep -v 'fd limit' "$WORK/reader.log" | tail -n 5)"
  note "$(tail -n 1 "$WORK/reader.log")"
}

case "$CASE" in
  no_bus) case_no_bus ;;
  environment | root_property) case_reader ;;
  *) fail "no case $CASE" ;;
esac
