#!/usr/bin/env bash
# Builds the Linux installer and runs it for the current user. On $DISPLAY when there is one;
# otherwise on a private Xvfb, where it waits for the finished window, saves
# build/linux/screenshot.png, closes the installer through its close glyph and shows where the
# files went.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh linux
cmake --preset linux
cmake --build --preset linux --target installer
installer=build/linux/quorvel-frostlark

if [[ -n ${DISPLAY:-} ]]; then
  exec "$installer"
fi

readonly screenshot=build/linux/screenshot.png
WORK=build/linux/run WAIT_SECONDS=60
# shellcheck source=SCRIPTDIR/../tests/e2e/display.sh
source tests/e2e/display.sh
mkdir -p "$WORK"
installer_pid=""
stop() {
  [[ -z $installer_pid ]] || kill "$installer_pid" 2>/dev/null || true
  stop_display
}
trap stop EXIT

start_display
echo "No display: running on a private Xvfb, $DISPLAY."

"$installer" &
installer_pid=$!

window=""
find_window() { window=$(xdotool search --onlyvisible --pid "$installer_pid" --name . | head -1); }
wait_for "the installer window" find_window

# The finished display hides the progress bar, the window's one child window.
finished() {
  local bar
  bar=$(xwininfo -id "$window" -children | awk '/^ +0x/ {print $1; exit}')
  [[ -n $bar ]] && xwininfo -id "$bar" | grep -q IsUnMapped
}
wait_for "the finished window" finished
sleep 0.2 # the last paint
import -window root "$screenshot"
echo "Screenshot: $screenshot"

read -r WINDOW_X WINDOW_Y < <(xwininfo -id "$window" |
  awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}')
click_glyph
code=0
wait "$installer_pid" || code=$?
installer_pid=""
echo "The installer ended with exit code $code."

data=${XDG_DATA_HOME:-}
[[ $data == /* ]] || data=$HOME/.local/share
echo "Files written to $data/Quorvel:"
(cd "$data/Quorvel" && find skins sounds -type f | sort | sed 's/^/  /')
