# Helpers of the Linux end-to-end tests: a private Xvfb, a fresh home, the installer and its
# windows, input, screenshots and pixels. Sourced by the test scripts, which read the variables
# set here (SKINS, START_TIME, BOX ...).
# shellcheck shell=bash disable=SC2034
set -euo pipefail

readonly SCREEN_WIDTH=1024 SCREEN_HEIGHT=768
readonly ROOT_COLOUR="32,64,160" # the root window's colour, seen through the window's corners
readonly TITLE="Quorvel Frostlark"
readonly WAIT_SECONDS=30 # how long any wait may take before the test fails

declare -a started_pids=()
xvfb_pid=""

# Fails the test, leaving the screen and the window tree in WORK for a look.
fail() {
  echo "FAIL: $*" >&2
  if [[ -n ${DISPLAY:-} ]]; then
    import -window root "$WORK/at-failure.png" 2>/dev/null || true
    xwininfo -root -tree >"$WORK/at-failure-windows.txt" 2>&1 || true
  fi
  exit 1
}

# refute WHAT COMMAND...: fails the test when the command succeeds.
refute() {
  local what=$1
  shift
  if "$@"; then
    fail "$what"
  fi
}

note() { echo "-- $*"; }

# Ends what the test started; a process that the test holds stopped (SIGSTOP) is continued, so
# that it receives the signal.
stop_started() {
  local pid
  for pid in "${started_pids[@]}" $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}

# A fresh folder for the test's files and screenshots (kept after the test), and a fresh home
# and data folder for the installer.
prepare_work() {
  WORK=$1
  rm -rf "$WORK"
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

# Starts Xvfb on the first free display from the given number on, with the root window in
# ROOT_COLOUR. -noreset keeps that colour when the last client goes. XVFB_SCREENS, when set,
# gives Xvfb's screen arguments in place of one screen of SCREEN_WIDTH x SCREEN_HEIGHT.
start_display() {
  local number=$1 ready=$WORK/display-ready
  local screens=(-screen 0 "${SCREEN_WIDTH}x${SCREEN_HEIGHT}x24")
  [[ -z ${XVFB_SCREENS:-} ]] || read -ra screens <<<"$XVFB_SCREENS"
  for ((; number < $1 + 100; number++)); do
    [[ -e /tmp/.X$number-lock ]] && continue
    : >"$ready"
    Xvfb ":$number" "${screens[@]}" -nolisten tcp -noreset \
      -displayfd 3 3>"$ready" 2>"$WORK/xvfb.log" &
    xvfb_pid=$!
    wait_for "Xvfb on :$number" display_ready_or_failed "$ready"
    if [[ -s $ready ]]; then
      export DISPLAY=:$number
      local red green blue
      IFS=, read -r red green blue <<<"$ROOT_COLOUR"
      xsetroot -solid "$(printf '#%02x%02x%02x' "$red" "$green" "$blue")"
      note "display $DISPLAY"
      if [[ -n ${WINDOW_MANAGER:-} ]]; then
        start_window_manager
      fi
      return 0
    fi
  done
  fail "no free display from :$1 on"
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

# Xvfb writes the display number once it is ready; it ends at once when the number is taken.
display_ready_or_failed() { [[ -s $1 ]] || process_ended "$xvfb_pid"; }

# wait_for WHAT COMMAND...: runs the command every 0.1 s until it succeeds; fails the test after
# WAIT_SECONDS.
wait_for() {
  local what=$1 deadline=$((SECONDS + WAIT_SECONDS))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.1
  done
}

now() { date +%s.%N; }

# What the installer is started through (a limit, a preloaded library); nothing by default.
LAUNCHER=()

# Starts the installer; sets INSTALLER_PID and START_TIME (just before the start).
start_installer() {
  START_TIME=$(now)
  "${LAUNCHER[@]}" "$INSTALLER" >"$WORK/installer.log" 2>&1 &
  INSTALLER_PID=$!
  started_pids+=("$INSTALLER_PID")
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

# Whether a child process has ended; one not yet reaped is a zombie.
process_ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  [[ ${stat##*) } == Z* ]]
}

installer_running() { ! installer_ended; }

# The installer's visible top-level windows named with the title, one id a line.
titled_windows() { xdotool search --onlyvisible --pid "$INSTALLER_PID" --name "^$TITLE\$" 2>/dev/null || true; }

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

# A left click at a point of the window's client area.
click_at() {
  xdotool mousemove $((WINDOW_X + $1)) $((WINDOW_Y + $2)) click 1
}

# The close glyph's centre: Label1 at (173, 39), 16 x 16.
click_glyph() { click_at 181 47; }

# screenshot NAME: the whole screen as $WORK/NAME.png; pixel reads then use it.
screenshot() {
  SHOT=$WORK/$1.png
  import -window root "$SHOT"
}

# pixel X Y: "r,g,b" of a screen pixel of the last screenshot.
pixel() { box_colours "$1" "$2" 1 1; }

# box_colours LEFT TOP WIDTH HEIGHT: the colours in a box of the screenshot, "r,g,b" one a line.
box_colours() {
  convert "$SHOT" -crop "$3x$4+$1+$2" +repage -unique-colors -depth 8 txt:- |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1,\2,\3/p'
}

# client_pixel X Y: the same, in the installer window's client coordinates.
client_pixel() { pixel $((WINDOW_X + $1)) $((WINDOW_Y + $2)); }

# expect_client_pixel X Y COLOUR WHAT
expect_client_pixel() {
  local seen
  seen=$(client_pixel "$1" "$2")
  [[ $seen == "$3" ]] || fail "$4: pixel ($1, $2) is $seen, not $3 (see $SHOT)"
}

# dark_pixels LEFT TOP WIDTH HEIGHT: how many pixels of the client box are nearly black (text).
dark_pixels() {
  convert "$SHOT" -crop "$3x$4+$((WINDOW_X + $1))+$((WINDOW_Y + $2))" +repage -colorspace gray \
    -threshold 20% -negate -format '%[fx:round(mean*w*h)]' info:
}

# only_colour LEFT TOP WIDTH HEIGHT COLOUR: whether every pixel of the client box has the colour.
only_colour() {
  [[ $(box_colours $((WINDOW_X + $1)) $((WINDOW_Y + $2)) "$3" "$4") == "$5" ]]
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
