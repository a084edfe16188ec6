#!/usr/bin/env bash
# End-to-end tests of the Linux installer's accessible tree on the AT-SPI bus:
#   accessibility_test.sh CASE INSTALLER PACK WORK
# "environment", "root_property", "is_enabled" and "screen_reader_enabled": a screen reader
# (atspi_reader.py) follows a whole run on a private accessibility bus that is announced in
# AT_SPI_BUS_ADDRESS, by the root window's AT_SPI_BUS property, or only by the bus launcher's
# status on the session bus (IsEnabled or ScreenReaderEnabled true). Without an announced bus the
# installer runs to its finished display as ever, having loaded neither ATK nor GLib (nor
# libdbus): "no_bus", without a session bus, where its file names neither either; "status_off",
# with the launcher on the session bus saying that accessibility is off; "no_launcher", with a
# session bus that has no launcher on it, which the installer does not have started.
# shellcheck source=lib.sh
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

readonly CASE=$1 INSTALLER=$2 PACK=$3 # INSTALLER and PACK are read by lib.sh
prepare_work "$4"
open_display

# The libraries that the accessibility module brings; libdbus also comes for the moment of the
# question to the session bus.
readonly ACCESSIBILITY_LIBRARIES='lib(atk-1\.0|atk-bridge|atspi|glib-2\.0|gobject-2\.0|dbus-1)\.so'

# A whole run, after which the installer has none of the accessibility libraries loaded and,
# closed by its glyph, ends with 0 (a sanitized build's leak check included).
expect_run_without_accessibility() {
  unset AT_SPI_BUS_ADDRESS
  start_installer
  wait_for_window
  wait_for "the finished display" finished_shown
  expect_all_files_identical
  local maps
  maps=$(cat "/proc/$INSTALLER_PID/maps")
  grep -q 'libX11\.so' <<<"$maps" || fail "the installer's maps were not read"
  refute "the installer loaded $(grep -oE "$ACCESSIBILITY_LIBRARIES" <<<"$maps" | head -n1)" \
    grep -qE "$ACCESSIBILITY_LIBRARIES" <<<"$maps"
  click_glyph
  wait_for_exit
  ((EXIT_CODE == 0)) || fail "exit code $EXIT_CODE, not 0: $(tail -n 5 "$WORK/$INSTALLER_LOG")"
  note "a whole run, no accessibility library loaded, exit code 0"
}

case_no_bus() {
  unset DBUS_SESSION_BUS_ADDRESS
  expect_run_without_accessibility
  refute "the installer's file needs $(readelf -d "$INSTALLER" | grep -oE "$ACCESSIBILITY_LIBRARIES")" \
    grep -qE "$ACCESSIBILITY_LIBRARIES" <(readelf -d "$INSTALLER")
  note "no accessibility library needed"
}

# A private session bus, ended with the test, that can start one service on demand: a stand-in
# for the bus launcher, which leaves $WORK/launcher-started behind and owns no name.
start_session_bus() {
  mkdir -p "$WORK/services"
  printf '[D-BUS Service]\nName=org.a11y.Bus\nExec=/usr/bin/touch %s\n' "$WORK/launcher-started" \
    >"$WORK/services/org.a11y.Bus.service"
  cat >"$WORK/session-bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$WORK/services</servicedir>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --nofork --config-file="$WORK/session-bus.conf" --print-address=1 \
    >"$WORK/session-bus" 2>"$WORK/session-bus.log" &
  started_pids+=("$!")
  wait_for "the session bus" test -s "$WORK/session-bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/session-bus")
  export DBUS_SESSION_BUS_ADDRESS
}

name_owned() {
  local reply
  reply=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1") || fail "the session bus did not answer"
  [[ $reply == *"boolean true"* ]]
}

set_status() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$1" "variant:boolean:$2" \
    >/dev/null
}

case_status_off() {
  start_session_bus
  # As in atspi_session.sh: no root window property, the status in the launcher's memory.
  env -u DISPLAY GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately \
    >"$WORK/launcher.log" 2>&1 &
  started_pids+=("$!")
  wait_for "the bus launcher" name_owned org.a11y.Bus
  set_status IsEnabled false
  set_status ScreenReaderEnabled false
  expect_run_without_accessibility
}

case_no_launcher() {
  start_session_bus
  expect_run_without_accessibility
  refute "the installer had the bus launcher started" test -e "$WORK/launcher-started"
  refute "org.a11y.Bus has an owner" name_owned org.a11y.Bus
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
  status_off) case_status_off ;;
  no_launcher) case_no_launcher ;;
  environment | root_property | is_enabled | screen_reader_enabled) case_reader ;;
  *) fail "no case $CASE" ;;
esac
