#!/usr/bin/env bash
# Run under dbus-run-session by accessibility_test.sh: the private session's accessibility bus
# started by at-spi-bus-launcher (its registry is started on that bus on demand), announced as
# HOW says, and the reader following the installer on it:
#   atspi_session.sh HOW INSTALLER FILE_COUNT
# HOW: "environment" (AT_SPI_BUS_ADDRESS) or "root_property" (the root window's AT_SPI_BUS, as
# the launcher of an X session has set it).
set -euo pipefail

readonly HOW=$1 INSTALLER=$2 FILE_COUNT=$3
/usr/libexec/at-spi-bus-launcher --launch-immediately &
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

unset AT_SPI_BUS_ADDRESS
case "$HOW" in
  environment) export AT_SPI_BUS_ADDRESS=$address ;;
  root_property) xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$address" ;;
esac
/usr/bin/python3 "$(dirname "$0")/atspi_reader.py" "$INSTALLER" "$FILE_COUNT"
