# Helpers of the Linux end-to-end tests, the run under valgrind and tools/run.sh: a fresh home,
# the installer and its windows, input and the files written, over the display work that both
# platforms share (display.sh). The sourcing scripts read the variables set here (SKINS,
# START_TIME, BOX ...).
# shellcheck shell=bash disable=SC2034
set -euo pipefail

readonly TITLE="Quorvel Frostlark"
# shellcheck source=SCRIPTDIR/../display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../display.sh"

# The colours of the progress bar that this back end draws.
readonly BAR_FACE="192,192,192" BAR_FILL="0,0,128" BAR_SHADOW="128,128,128"

declare -a started_pids=()

# refute WHAT COMMAND...: fails the test when the command succeeds.
refute() {
  local what=$1
  shift
  if "$@"; then
    fail "$what"
  fi
}

# Mounts are made only where they end with the test: in a mount namespace of its own.
expect_own_mount_namespace() {
  [[ $(readlink /proc/self/ns/mnt) != "$(readlink /proc/1/ns/mnt)" ]] ||
    fail "no mount namespace of the test's own: run it under unshare -m --propagation private"
}

# Wine's fonts (Tahoma and Marlett) missing, as without Debian's fonts-wine: an empty file system
# over their folder, whose files the installer opens by name.
hide_wine_fonts() {
  expect_own_mount_namespace
  mount -t tmpfs -o ro,size=4k tmpfs /usr/share/wine/fonts
}

# Ends what the test started; a process that the test holds stopped (SIGSTOP) is continued, so
# that it receives the signal. A failed test's files are kept through a rerun.
stop_started() {
  local status=$? pid
  ((status == 0)) || keep_failed_attempt
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
  done
  stop_display
  wait 2>/dev/null || true
}

# A fresh folder for the test's files and screenshots (kept after the test), and a fresh home
# and data folder for the installer.
prepare_work() {
  fresh_work_folder "$1"
  mkdir -p "$WORK/home" "$WORK/data"
  export HOME=$WORK/home
  use_data_folder "$WORK/data"
  unset XDG_CONFIG_HOME XDG_CACHE_HOME
  trap stop_started EXIT
}

# The installer's data folder, and the two destination folders below it.
use_data_folder() {
  export XDG_DATA_HOME=$1
  SKINS=$XDG_DATA_HOME/Quorvel/skins
  SOUNDS=$XDG_DATA_HOME/Quorvel/sounds
}

# The test's display: XVFB_SCREENS, when set, gives Xvfb's screen arguments; WINDOW_MANAGER,
# when set, runs on it.
open_display() {
  local screens=()
  [[ -z ${XVFB_SCREENS:-} ]] || read -ra screens <<<"$XVFB_SCREENS"
  start_display "${screens[@]}"
  [[ -z ${WINDOW_MANAGER:-} ]] || start_window_manager
}

# Starts the window manager $WINDOW_MANAGER (openbox) and waits until it has started up: before
# that it may drop a window's request to be mapped.
start_window_manager() {
  local ready=$WORK/window-manager-ready
  "$WINDOW_MANAGER" --startup "touch $ready" >"$WORK/window-manager.log" 2>&1 &
  started_pids+=("$!")
  wait_for "the window manager" test -e "$ready"
  note "window manager $WINDOW_MANAGER"
}

now() { date +%s.%N; }

# What the installer is started through (a limit, a preloaded library); nothing by default.
LAUNCHER=()

# The file in WORK that the installer's output goes to.
INSTALLER_LOG=installer.log

# Starts the installer; sets INSTALLER_PID and START_TIME (just before the start).
start_installer() {
  START_TIME=$(now)
  "${LAUNCHER[@]}" "$INSTALLER" >"$WORK/$INSTALLER_LOG" 2>&1 &
  INSTALLER_PID=$!
  started_pids+=("$INSTALLER_PID")
}

# The installer, stopped (SIGSTOP), runs only in short slices until the command succeeds, so
# that however slow this machine is, the checks that follow see the display as it was then.
run_in_slices_until() {
  local what=$1 deadline=$((SECONDS + WAIT_SECONDS))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    kill -CONT "$INSTALLER_PID"
    sleep 0.02
    kill -STOP "$INSTALLER_PID"
  done
}

start_stopped() {
  start_installer
  kill -STOP "$INSTALLER_PID"
}

# Waits for the installer to end (within WAIT_SECONDS) and sets EXIT_CODE. Once reaped, its
# process id may be given to another process, which the end of the test must not stop.
wait_for_exit() {
  wait_for "the installer to end" installer_ended
  EXIT_CODE=0
  wait "$INSTALLER_PID" || EXIT_CODE=$?
  forget_started "$INSTALLER_PID"
}

forget_started() {
  local pid kept=()
  for pid in "${started_pids[@]}"; do
    [[ $pid == "$1" ]] || kept+=("$pid")
  done
  started_pids=("${kept[@]}")
}

installer_ended() { process_ended "$INSTALLER_PID"; }

installer_running() { ! installer_ended; }

# The installer's visible top-level windows named with the title, one id a line. Without --all,
# xdotool takes a window that meets any one of the conditions, another installer's too.
titled_windows() {
  xdotool search --onlyvisible --all --pid "$INSTALLER_PID" --name "^$TITLE\$" 2>/dev/null || true
}

# Sets WINDOW (the id of the 360 x 360 window) once it is shown, and WINDOW_X, WINDOW_Y.
wait_for_window() {
  wait_for "the installer window" find_installer_window
  window_place
}

find_installer_window() {
  local id
  for id in $(titled_windows); do
    if [[ $(window_size "$id") == 360x360 ]]; then
      WINDOW=$id
      return 0
    fi
  done
  return 1
}

window_size() { xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'; }

# WINDOW_X, WINDOW_Y: the screen place of the window's top left corner.
window_place() {
  read -r WINDOW_X WINDOW_Y < <(xwininfo -id "$WINDOW" |
    awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}')
}

# window_at X Y: whether the window's top left corner is at that screen place.
window_at() {
  window_place
  ((WINDOW_X == $1 && WINDOW_Y == $2))
}

# drag FROM_X FROM_Y BY_X BY_Y: a left-button drag from a client point; the first move of one
# pixel starts the system's move, which then follows the pointer.
drag() {
  local x=$((WINDOW_X + $1)) y=$((WINDOW_Y + $2))
  xdotool mousemove "$x" "$y" mousedown 1 mousemove $((x + 1)) $((y + 1))
  sleep 0.3
  xdotool mousemove $((x + 1 + $3)) $((y + 1 + $4))
  sleep 0.3
  xdotool mouseup 1
}

# The bar is gone once the finished display shows: its left end shows the disc.
finished_shown() {
  screenshot finished
  [[ $(client_pixel 67 182) == "$DISC_COLOUR" ]]
}

# Sets BOX to the id of the error box (the titled window that is not 360 x 360) once it is shown.
wait_for_error_box() { wait_for "the error box" find_error_box; }

find_error_box() {
  local id
  for id in $(titled_windows); do
    if [[ $id != "${WINDOW:-}" && $(window_size "$id") != 360x360 ]]; then
      BOX=$id
      return 0
    fi
  done
  return 1
}

error_box_count() {
  local id count=0
  for id in $(titled_windows); do
    [[ $(window_size "$id") != 360x360 ]] && count=$((count + 1))
  done
  echo "$count"
}

has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }

# expect_blank WHAT LEFT TOP WIDTH HEIGHT: the client box shows the bare disc.
expect_blank() {
  local what=$1
  shift
  only_colour "$@" "$DISC_COLOUR" || fail "$what: box $* is not plain disc (see $SHOT)"
}

# pointer_over_root X Y: whether the pointer at that client point is over the root window: the
# window's shape lets it through.
pointer_over_root() {
  xdotool mousemove $((WINDOW_X + $1)) $((WINDOW_Y + $2))
  local under root
  under=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  ((under == root))
}

# The files the pack puts in the two folders, as "skins/NAME" and "sounds/NAME", sorted.
pack_files() { (cd "$PACK" && find skins sounds -type f 2>/dev/null | LC_ALL=C sort); }

# The files in the two destination folders, in the same form, but for the two list files.
written_files() {
  (cd "$XDG_DATA_HOME/Quorvel" && find skins sounds -type f 2>/dev/null) |
    grep -v -x -e skins/skinlist.html -e sounds/sounds.html | LC_ALL=C sort || true
}

file_count() { written_files | wc -l; }

# The two folders hold exactly the pack's files, each byte for byte.
expect_all_files_identical() {
  [[ $(written_files) == "$(pack_files)" ]] ||
    fail "written files differ from the pack's: $(written_files | tr '\n' ' ')"
  local file
  for file in $(pack_files); do
    cmp -s "$PACK/$file" "$XDG_DATA_HOME/Quorvel/$file" || fail "$file differs from the pack's"
  done
}

# Modification time of a file in seconds since the epoch, with fractions.
mtime() { stat -c %.9Y "$1"; }

# apart EARLIER LATER SECONDS: whether LATER comes at least SECONDS after EARLIER (decimals).
apart() { awk -v a="$1" -v b="$2" -v s="$3" 'BEGIN {exit !(b - a >= s)}'; }
