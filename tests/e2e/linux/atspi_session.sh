#!/usr/bin/env bash
# Run under dbus-run-session by accessibility_test.sh: the private session's accessibility bus
# started by at-spi-bus-launcher (its registry is started on that bus on demand), announced as
# HOW says, and the reader following the installer on it:
#   atspi_session.sh HOW INSTALLER FILE_COUNT
# HOW: "environment" (AT_SPI_BUS_ADDRESS), "root_property" (the root window's AT_SPI_BUS, as
# the launcher of an X session has set it), or only the launcher's status on the session bus, as
# on a Wayland desktop (Debian 12's GNOME), whose X programs run on Xwayland: "is_enabled"
# (IsEnabled, the desktop's switch) or "screen_reader_enabled" (ScreenReaderEnabled, as a screen
# reader sets it) true.
set -euo pipefail

readonly HOW=$1 INSTALLER=$2 FILE_COUNT=$3
# Started without the X display, as on a Wayland desktop, the launcher leaves the root window
# alone: with it, it would set AT_SPI_BUS itself, and every case would find the bus there. It
# keeps its status in the desktop's settings; here in its memory alone.
env -u DISPLAY GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT

address=""
for _ in $(seq 300); do
  if reply=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress 2>/dev/null); then
    address=${reply#(\'}
    address=${address%\',)}
    break
  fi
  sleep 0.1
done
[[ -n $address ]] || {
  echo "FAIL: no accessibility bus" >&2
  exit 1
}
echo "accessibility bus $address"

set_status() {
  dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$1" "variant:boolean:$2" \
    >/dev/null
}

unset AT_SPI_BUS_ADDRESS
case "$HOW" in
  environment) export AT_SPI_BUS_ADDRESS=$address ;;
  root_property) xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$address" ;;
  is_enabled) set_status ScreenReaderEnabled false && set_status IsEnabled true ;;
  screen_reader_enabled) set_status IsEnabled false && set_status ScreenReaderEnabled true ;;
esac
if [[ $HOW != root_property ]] && xprop -root AT_SPI_BUS | grep -q =; then
  echo "FAIL: the root window announces the bus" >&2
  exit 1
fi
/usr/bin/python3 "$(dirname "$0")/atspi_reader.py" "$INSTALLER" "$FILE_COUNT"
