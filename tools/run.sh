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

readonly screenshot=build/linux/screenshot.png wait_seconds=60
xvfb_pid="" installer_pid=""
stop() {
  [[ -n $installer_pid ]] && kill "$installer_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
}
trap stop EXIT

# wait_for WHAT COMMAND...: runs the command every 0.1 s until it succeeds.
wait_for() {
  local what=$1 deadline=$((SECONDS + wait_seconds))
  shift
  until "$@"; do
    if ((SECONDS >= deadline)); then
      echo "Gave up waiting for $what." >&2
      return 1
    fi
    sleep 0.1
  done
}

# Xvfb picks a free display and writes its number once it is ready.
ready=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$ready" 2>/dev/null &
xvfb_pid=$!
wait_for "Xvfb" test -s "$ready"
DISPLAY=:$(head -1 "$ready")
export DISPLAY
rm -f "$ready"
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
wait_for "the finished window" finished || true
sleep 0.2 # the last paint
import -window root "$screenshot"
echo "Screenshot: $screenshot"

# The close glyph's centre, in the window's client area.
read -r x y < <(xwininfo -id "$window" |
  awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}')
xdotool mousemove $((x + 181)) $((y + 47)) click 1
code=0
wait "$installer_pid" || code=$?
installer_pid=""
echo "The installer ended with exit code $code."

data=${XDG_DATA_HOME:-}
[[ $data == /* ]] || data=$HOME/.local/share
echo "Files written to $data/Quorvel:"
(cd "$data/Quorvel" && find skins sounds -type f | sort | sed 's/^/  /')
