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

readonly screenshot=build/linux/screenshot.png INSTALLER=$installer
# shellcheck disable=SC2034 # read by display.sh, below lib.sh
WORK=build/linux/run WAIT_SECONDS=60
# shellcheck source=SCRIPTDIR/../tests/e2e/linux/lib.sh
source tests/e2e/linux/lib.sh
mkdir -p "$WORK"
trap stop_started EXIT

open_display
echo "No display: running on a private Xvfb, $DISPLAY."
start_installer
wait_for_window
wait_for "the finished window" finished_shown
cp "$SHOT" "$screenshot"
echo "Screenshot: $screenshot"
click_glyph
wait_for_exit
echo "The installer ended with exit code $EXIT_CODE."

data=${XDG_DATA_HOME:-}
[[ $data == /* ]] || data=$HOME/.local/share
echo "Files written to $data/Quorvel:"
(cd "$data/Quorvel" && find skins sounds -type f | sort | sed 's/^/  /')
