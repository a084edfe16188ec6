#!/usr/bin/env bash
# End-to-end tests of the Linux installer on a private Xvfb, one case per run:
#   installer_test.sh CASE INSTALLER PACK WORK DISPLAY_NUMBER
# PACK is the pack folder that the installer carries; WORK is emptied and keeps the screenshots.
# Points ("x y") and boxes ("left top width height") are single words split on purpose.
# shellcheck disable=SC2086
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

readonly CASE=$1 INSTALLER=$2 PACK=$3 # INSTALLER and PACK are read by lib.sh
prepare_work "$4"
start_display "$5"

# Colours of the layout.
readonly DISC="233,211,23" RING="105,106,103" OUTLINE="0,0,0"
readonly BAR_FACE="192,192,192" BAR_FILL="0,0,128" BAR_SHADOW="128,128,128"

# Client boxes (left top width height) of the labels that the two display states tell apart.
readonly INFO_LEFT_PART="101 136 40 13" # lblINfo left of a centred "Finished!"
readonly INFO="101 136 153 13"
readonly FINISHED_LINE="65 155 229 13"
readonly EVERY_USER="84 174 173 13"
readonly COUNTER="300 174 21 13"

expect_dark() { (($(dark_pixels $1) > 0)) || fail "$2: no text in box ($1) (see $SHOT)"; }
expect_blank() { only_colour $1 "$DISC" || fail "$2: box ($1) is not plain disc (see $SHOT)"; }

some_file_written() { (($(file_count) > 0)); }
no_error_box() { (($(error_box_count) == 0)); }

list_files_present() { [[ -e $SKINS/skinlist.html && -e $SOUNDS/sounds.html ]]; }

precreate_list_files() {
  mkdir -p "$SKINS" "$SOUNDS"
  echo "<html>skins</html>" >"$SKINS/skinlist.html"
  echo "<html>sounds</html>" >"$SOUNDS/sounds.html"
}

# The bar is gone once the finished display shows: its left end shows the disc.
finished_shown() {
  screenshot finished
  [[ $(client_pixel 67 182) == "$DISC" ]]
}

expect_all_files_identical() {
  [[ $(written_files) == "$(pack_files)" ]] ||
    fail "written files differ from the pack's: $(written_files | tr '\n' ' ')"
  local file
  for file in $(pack_files); do
    cmp -s "$PACK/$file" "$XDG_DATA_HOME/Quorvel/$file" || fail "$file differs from the pack's"
  done
}

expect_exit_code_0() {
  wait_for_exit
  ((EXIT_CODE == 0)) || fail "exit code $EXIT_CODE, not 0"
}

# The text that Ctrl+C copies from the error box, as Windows forms it.
copied_error_box() {
  local dashes="---------------------------"
  printf '%s\r\n%s\r\n%s\r\n%s\r\n%s\r\nOK   \r\n%s\r\n' "$dashes" "$TITLE" "$dashes" "$1" \
    "$dashes" "$dashes"
}

clipboard_is() { [[ $(timeout 5 xclip -o -selection clipboard 2>/dev/null) == "$1" ]]; }

# Copies the open error box with Ctrl+C and checks the text; then presses OK with Enter.
expect_error_box_text() {
  wait_for "the error box to have the focus" has_focus "$BOX"
  xdotool key ctrl+c
  local expected
  expected=$(copied_error_box "$1")
  wait_for "the copied text" clipboard_is "$expected" ||
    fail "copied: $(timeout 5 xclip -o -selection clipboard | od -c | head)"
}

# Starts the installer and stops it once its window is there and the command succeeds (painted,
# say), letting it run only in short slices until then. However slow this machine is, the checks
# that follow then see the display as it was before the first tick.
start_frozen_until() {
  local what=$1 deadline=$((SECONDS + WAIT_SECONDS))
  shift
  start_installer
  kill -STOP "$INSTALLER_PID"
  until find_installer_window && "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    kill -CONT "$INSTALLER_PID"
    sleep 0.02
    kill -STOP "$INSTALLER_PID"
  done
  window_place
}

painted() {
  window_place
  screenshot "$1"
  [[ $(client_pixel 40 180) == "$DISC" ]]
}

case_layout() {
  start_frozen_until "the painted window" painted initial
  ((WINDOW_X == (SCREEN_WIDTH - 360) / 2 && WINDOW_Y == (SCREEN_HEIGHT - 360) / 2)) ||
    fail "window at $WINDOW_X,$WINDOW_Y, not centred"
  [[ $(xprop -id "$WINDOW" _NET_WM_NAME) == *"\"$TITLE\""* ]] || fail "taskbar text"
  local point
  for point in "40 180" "300 120" "180 25" "80 270"; do expect_client_pixel $point "$DISC" disc; done
  for point in "10 180" "350 180" "180 10" "180 350" "19 180"; do
    expect_client_pixel $point "$RING" ring
  done
  for point in "20 180" "339 180" "180 20" "180 339"; do
    expect_client_pixel $point "$OUTLINE" outline
  done
  for point in "3 3" "356 3" "3 356" "356 356"; do
    expect_client_pixel $point "$ROOT_COLOUR" "corner shows the root window"
  done
  expect_client_pixel 65 174 "$BAR_SHADOW" "bar's sunken border"
  expect_client_pixel 100 182 "$BAR_FACE" "empty bar"
  expect_dark "$INFO_LEFT_PART" "status line"
  expect_dark "$COUNTER" "counter"
  expect_blank "$FINISHED_LINE" "hidden finished message"
  # Marlett's "r" is a cross: dark at the ends of both strokes and where they meet, not between
  # the upper or the lower two ends.
  for point in "176 42" "184 42" "176 51" "185 51" "180 46"; do
    (($(dark_pixels $point 1 1) == 1)) || fail "close cross missing at $point (see $SHOT)"
  done
  for point in "180 42" "180 51"; do
    (($(dark_pixels $point 1 1) == 0)) || fail "close glyph is not a cross at $point (see $SHOT)"
  done
  kill -CONT "$INSTALLER_PID"
  wait_for "the window to take the focus" has_focus "$WINDOW"
  # A corner takes no input: the pointer there is over the root window, not over the installer.
  refute "the disc lets the pointer through" pointer_over_root 180 25
  pointer_over_root 3 3 || fail "the top left corner takes the pointer"
  pointer_over_root 356 356 || fail "the bottom right corner takes the pointer"
}

case_run() {
  precreate_list_files
  start_installer
  wait_for_window
  wait_for "the finished display" finished_shown
  local first last count
  count=$(pack_files | wc -l)
  first=$(written_files | while read -r f; do mtime "$XDG_DATA_HOME/Quorvel/$f"; done | sort -n | head -1)
  last=$(written_files | while read -r f; do mtime "$XDG_DATA_HOME/Quorvel/$f"; done | sort -n | tail -1)
  apart "$START_TIME" "$first" 1.0 || fail "first file written before 1 s"
  refute "first file written 5 s or more after the start" apart "$START_TIME" "$first" 5.0
  apart "$first" "$last" "$(((count - 1) / 10)).$(((count - 1) % 10))" ||
    fail "files written faster than one per 100 ms"
  expect_all_files_identical
  refute "list files not deleted" list_files_present
  expect_dark "$INFO" "Finished!"
  expect_blank "$INFO_LEFT_PART" "Finished! is centred and shorter than the status line"
  expect_dark "$FINISHED_LINE" "finished message"
  expect_dark "$EVERY_USER" "per-user note"
  expect_blank "$COUNTER" "hidden counter"
  expect_blank "65 174 19 17" "hidden bar, left end"
  expect_blank "258 174 36 17" "hidden bar, right end"
  installer_running || fail "the installer ended by itself"
  click_glyph
  expect_exit_code_0
}

# Stopped, the installer cannot take the tick before the input that follows: it finds the close
# request first, whenever this machine gets to run it. The test gives the window the focus for
# Alt+F4 itself, as the installer cannot while it is stopped.
case_close_before_tick() {
  start_frozen_until "the installer window" true
  (($(file_count) == 0)) || fail "the run began before the test could close the window"
  case $1 in
    glyph) click_glyph ;;
    alt_f4) xdotool windowfocus --sync "$WINDOW" key alt+F4 ;;
    close_request) "$CLOSE_REQUEST" "$WINDOW" ;;
  esac
  sleep 1 # a window manager passes the input on: give it the time
  kill -CONT "$INSTALLER_PID"
  expect_exit_code_0
  [[ -d $SKINS && -d $SOUNDS ]] || fail "folders not created"
  (($(file_count) == 0)) || fail "files written: $(written_files | tr '\n' ' ')"
}

case_close_during_run() {
  precreate_list_files
  start_installer
  wait_for_window
  wait_for "the first file" some_file_written
  click_glyph
  expect_exit_code_0
  expect_all_files_identical
  refute "list files not deleted" list_files_present
}

# The session's end (SIGTERM, SIGHUP) stops the program at once, also in the middle of the run.
case_end_session() {
  start_installer
  wait_for_window
  wait_for "the first file" some_file_written
  kill "-$1" "$INSTALLER_PID"
  expect_exit_code_0
  (($(file_count) < $(pack_files | wc -l))) || fail "the run went on to its end"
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

window_at() {
  window_place
  ((WINDOW_X == $1 && WINDOW_Y == $2))
}

# expect_window_at X Y WHAT: the window gets there (the installer may be busy a moment).
expect_window_at() {
  wait_for "$3: the window at $1,$2" window_at "$1" "$2"
}

case_drag() {
  start_installer
  wait_for_window
  local startX=$WINDOW_X startY=$WINDOW_Y
  drag 100 240 60 40 # the disc
  expect_window_at $((startX + 60)) $((startY + 40)) "drag on the disc"
  drag 180 100 -30 50 # the subtitle line
  expect_window_at $((startX + 30)) $((startY + 90)) "drag on the subtitle line"
  drag 180 260 50 30 # the logo
  sleep 1
  window_at $((startX + 30)) $((startY + 90)) ||
    fail "a press on the logo moved the window to $WINDOW_X,$WINDOW_Y"
  screenshot moved
  expect_client_pixel 40 180 "$DISC" "moved window painted"
  click_glyph
  expect_exit_code_0
}

case_missing_resource() {
  precreate_list_files
  start_installer
  wait_for_window
  wait_for_error_box
  screenshot error_box
  (($(error_box_count) == 1)) || fail "$(error_box_count) error boxes"
  [[ $(written_files) == $'sounds/one.mp3\nsounds/two.mp3' ]] || fail "written: $(written_files)"
  expect_error_box_text "Resource three not found."
  # The window takes no input while the box is open; a click on it brings the box back.
  click_glyph
  sleep 1
  installer_running || fail "the glyph worked while the error box was open"
  wait_for "the error box to have the focus again" has_focus "$BOX"
  xdotool key Return
  wait_for "the error box to close" no_error_box
  local before
  before=$(mtime "$SOUNDS/one.mp3")
  sleep 2.5 # a second run would have begun and rewritten the first file by now
  screenshot stopped
  (($(error_box_count) == 0)) || fail "a second error box"
  [[ $(mtime "$SOUNDS/one.mp3") == "$before" ]] || fail "a second run"
  [[ $(written_files) == $'sounds/one.mp3\nsounds/two.mp3' ]] || fail "written: $(written_files)"
  expect_dark "$INFO_LEFT_PART" "status line still extracting"
  expect_client_pixel 68 182 "$BAR_FILL" "bar at 2 of 4, left half"
  expect_client_pixel 290 182 "$BAR_FACE" "bar at 2 of 4, right half"
  expect_dark "$COUNTER" "counter"
  expect_blank "$FINISHED_LINE" "no finished message"
  list_files_present || fail "list files deleted after a failed run"
  click_glyph
  expect_exit_code_0
}

case_cannot_create() {
  mkdir -p "$XDG_DATA_HOME/Quorvel"
  : >"$SKINS" # a regular file where the skins folder should be
  local first
  first=$(head -1 "$MANIFEST" | tr -d '\r')
  start_installer
  wait_for_window
  wait_for_error_box
  screenshot error_box
  expect_error_box_text "Cannot create file \"$SKINS/$first\". Not a directory."
  case $1 in
    click) click_ok ;;
    *) xdotool key "$1" ;;
  esac
  wait_for "the error box to close" no_error_box
  click_glyph
  expect_exit_code_0
}

# A click on the error box's OK button, which stands centred 12 pixels above the bottom edge of
# the box's client area, or of the frame that the box draws itself without a window manager.
click_ok() {
  local x y width height
  read -r x y width height < <(xwininfo -id "$BOX" | awk '/Absolute upper-left X:/ {x = $4}
    /Absolute upper-left Y:/ {y = $4} /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
  xdotool mousemove $((x + width / 2)) $((y + height - 26)) click 1
}

"case_$CASE" "${@:6}"
echo "PASS: $CASE ${*:6}"
