#!/usr/bin/env bash
# End-to-end tests of the Linux installer on a private Xvfb, one case per run:
#   installer_test.sh CASE INSTALLER PACK WORK [CASE ARGUMENTS]
# PACK is the pack folder that the installer carries; WORK is emptied and keeps the screenshots.
# Points ("x y") and boxes ("left top width height") are single words split on purpose.
# shellcheck disable=SC2086
# shellcheck source=lib.sh
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

readonly CASE=$1 INSTALLER=$2 PACK=$3 # INSTALLER and PACK are read by lib.sh
prepare_work "$4"
open_display


some_file_written() { (($(file_count) > 0)); }
no_error_box() { (($(error_box_count) == 0)); }

list_files_present() { [[ -e $SKINS/skinlist.html && -e $SOUNDS/sounds.html ]]; }

precreate_list_files() {
  mkdir -p "$SKINS" "$SOUNDS"
  echo "<html>skins</html>" >"$SKINS/skinlist.html"
  echo "<html>sounds</html>" >"$SOUNDS/sounds.html"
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
# say), letting it run only in short slices until then: the checks that follow see the display
# as it was before the first tick.
start_frozen_until() {
  local what=$1
  shift
  start_stopped
  run_in_slices_until "$what" window_shown_and "$@"
  window_place
}

window_shown_and() { find_installer_window && "$@"; }

# The window and its progress bar, a child window painted on its own, are drawn: until then the
# bar's place shows the root window that lay below it.
painted() {
  window_place
  screenshot "$1"
  [[ $(client_pixel 40 180) == "$DISC_COLOUR" && $(client_pixel 100 182) != "$ROOT_COLOUR" ]]
}

case_layout() {
  start_frozen_until "the painted window" painted initial
  ((WINDOW_X == (SCREEN_WIDTH - 360) / 2 && WINDOW_Y == (SCREEN_HEIGHT - 360) / 2)) ||
    fail "window at $WINDOW_X,$WINDOW_Y, not centred"
  [[ $(xprop -id "$WINDOW" _NET_WM_NAME) == *"\"$TITLE\""* ]] || fail "taskbar text"
  expect_round_window 96
  local point
  expect_client_pixel 65 174 "$BAR_SHADOW" "bar's sunken border"
  expect_client_pixel 100 182 "$BAR_FACE" "empty bar"
  expect_text_in "status line" $INFO_LEFT_BOX
  expect_text_in "counter" $COUNT_BOX
  expect_blank "hidden finished message" $FINISHED_BOX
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
  expect_text_in "Finished!" $INFO_BOX
  expect_blank "Finished! is centred and shorter than the status line" $INFO_LEFT_BOX
  expect_text_in "finished message" $FINISHED_BOX
  expect_text_in "per-user note" $EVERY_USER_BOX
  expect_blank "hidden counter" $COUNT_BOX
  expect_blank "hidden bar, left end" 65 174 19 17
  expect_blank "hidden bar, right end" 258 174 36 17
  installer_running || fail "the installer ended by itself"
  click_glyph
  expect_exit_code_0
}

# The cardinals of the window's _NET_WM_ICON, one a line; none when it has no such property.
# Without -len, xprop shows no more than 250000 bytes of a property.
icon_cardinals() {
  xprop -len 1048576 -id "$1" -notype 32c _NET_WM_ICON | sed -n 's/^_NET_WM_ICON = //p' |
    tr ',' '\n' | tr -d ' '
}

# The sizes of the images in the cardinals (width, height, then the pixels, for each image).
icon_sizes() {
  awk '{ v[NR] = $1 } END {
    for (i = 1; i + 1 <= NR; i += 2 + v[i] * v[i + 1]) print v[i] "x" v[i + 1]
  }' "$1" | sort -n | tr '\n' ' '
}

# icon_pixel CARDINALS SIZE X Y: the ARGB value of a pixel of the square image of that size.
icon_pixel() {
  awk -v size="$2" -v x="$3" -v y="$4" '{ v[NR] = $1 } END {
    for (i = 1; i + 1 <= NR; i += 2 + v[i] * v[i + 1])
      if (v[i] == size && v[i + 1] == size) { printf "%.0f\n", v[i + 2 + y * size + x]; exit }
  }' "$1"
}

# ico_pixel INDEX X Y: the same value of a pixel of an image of the program's .ico, as
# ImageMagick reads it.
ico_pixel() {
  convert "${ICON}[$1]" -crop "1x1+$2+$3" -depth 8 rgba:- | od -An -tu1 |
    awk '{ printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }'
}

# The window carries every image of the program's icon, for task bars and window switchers.
case_window_icon() {
  start_installer
  wait_for_window
  local cardinals=$WORK/icon.txt
  icon_cardinals "$WINDOW" >"$cardinals"
  [[ $(icon_sizes "$cardinals") == "16x16 32x32 48x48 256x256 " ]] ||
    fail "icon sizes \"$(icon_sizes "$cardinals")\":" \
      "$(xprop -id "$WINDOW" _NET_WM_ICON | head -c 100)"
  local index size point expected actual
  for index in 0 1 2 3; do
    size=$(convert "${ICON}[$index]" -format %w info:)
    for point in "$((size / 2)) $((size / 2))" "0 0" "$((size / 8)) $((size * 5 / 16))"; do
      expected=$(ico_pixel $index $point)
      actual=$(icon_pixel "$cardinals" "$size" $point)
      [[ $actual == "$expected" ]] ||
        fail "icon $size x $size at $point: ${actual:-none}, not $expected"
    done
  done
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

# case_key KEY WHEN: the key pressed before the first tick, during the run or at the finished
# display. Escape closes the window as Alt+F4 does, so a run under way still finishes first; Enter
# and Space close it only once the run has returned, and change nothing before. Before the first
# tick and during the run the installer is stopped while the key is pressed, so that the key is
# taken then, however slow this machine is.
case_key() {
  local key=$1 when=$2
  precreate_list_files
  case $when in
    before_tick)
      start_frozen_until "the installer window" true
      (($(file_count) == 0)) || fail "the run began before the test could press the key"
      ;;
    during_run)
      start_stopped
      run_in_slices_until "the first file" window_shown_and some_file_written
      window_place
      ;;
    finished)
      start_installer
      wait_for_window
      wait_for "the finished display" finished_shown
      ;;
  esac
  xdotool windowfocus --sync "$WINDOW" key "$key"
  [[ $when == finished ]] || kill -CONT "$INSTALLER_PID"
  if [[ $key == Escape || $when == finished ]]; then
    expect_exit_code_0
  else
    wait_for "the finished display" finished_shown
    sleep 1
    installer_running || fail "$key closed the window $when"
    click_glyph
    expect_exit_code_0
  fi
  if [[ $key == Escape && $when == before_tick ]]; then
    (($(file_count) == 0)) || fail "files written: $(written_files | tr '\n' ' ')"
    list_files_present || fail "list files deleted without a run"
  else
    expect_all_files_identical
    refute "list files not deleted" list_files_present
  fi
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

# The session's end (SIGTERM, SIGHUP) stops the program at once, also in the middle of the run;
# what it wrote until then is whole.
case_end_session() {
  precreate_list_files
  start_installer
  wait_for_window
  wait_for "the first file" some_file_written
  kill "-$1" "$INSTALLER_PID"
  expect_exit_code_0
  local written
  written=$(file_count)
  ((written < $(pack_files | wc -l))) || fail "the run went on to its end"
  expect_data_tree "$(tree_of_run "$written" "${LIST_FILES[@]}")"
  expect_lines_as_pack "$written"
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
  expect_client_pixel 40 180 "$DISC_COLOUR" "moved window painted"
  click_glyph
  expect_exit_code_0
}

# The pack's third line names no resource: the first two files, a skin and a sound, stay.
readonly FIRST_SKIN="{0a1b2c3d-0000-4e5f-8a9b-00112233aabb}.zip"
readonly WRITTEN_BEFORE_THE_THIRD="skins/$FIRST_SKIN"$'\n'"sounds/Beta_Chime.mp3"

case_missing_resource() {
  precreate_list_files
  start_installer
  wait_for_window
  wait_for_error_box
  screenshot error_box
  (($(error_box_count) == 1)) || fail "$(error_box_count) error boxes"
  [[ $(written_files) == "$WRITTEN_BEFORE_THE_THIRD" ]] || fail "written: $(written_files)"
  expect_error_box_text "Resource Missing_Gamma not found."
  # The window takes no input while the box is open; a click on it brings the box back.
  click_glyph
  sleep 1
  installer_running || fail "the glyph worked while the error box was open"
  wait_for "the error box to have the focus again" has_focus "$BOX"
  xdotool key Return
  wait_for "the error box to close" no_error_box
  local before
  before=$(mtime "$SKINS/$FIRST_SKIN")
  sleep 2.5 # a second run would have begun and rewritten the first file by now
  screenshot stopped
  (($(error_box_count) == 0)) || fail "a second error box"
  [[ $(mtime "$SKINS/$FIRST_SKIN") == "$before" ]] || fail "a second run"
  [[ $(written_files) == "$WRITTEN_BEFORE_THE_THIRD" ]] || fail "written: $(written_files)"
  expect_text_in "status line still extracting" $INFO_LEFT_BOX
  expect_client_pixel 68 182 "$BAR_FILL" "bar at 2 of 4, left half"
  expect_client_pixel 290 182 "$BAR_FACE" "bar at 2 of 4, right half"
  expect_text_in "counter" $COUNT_BOX
  expect_blank "no finished message" $FINISHED_BOX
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
  expect_data_tree $'d Quorvel\nd Quorvel/sounds\nf Quorvel/skins'
  [[ ! -s $SKINS ]] || fail "the file in place of the skins folder was written to"
}

# The error box's place and size on the screen: "x y width height".
error_box_geometry() {
  xwininfo -id "$BOX" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}

# case_long_path LENGTH [LEFT,TOP,WIDTH,HEIGHT]: the error box names a file whose path, without a
# space, is LENGTH bytes long. The box breaks the path inside it and stays whole on the screen (or
# in the work area that the root's _NET_WORKAREA gives, when one is given), no wider than that less
# 8 pixels on each side, with its stop icon in view; Ctrl+C copies the path unbroken.
case_long_path() {
  local area_left=0 area_top=0 area_width=$SCREEN_WIDTH area_height=$SCREEN_HEIGHT
  if [[ -n ${2:-} ]]; then
    IFS=, read -r area_left area_top area_width area_height <<<"$2"
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$2"
  fi
  local first folder=$WORK/d part
  first=$(head -1 "$MANIFEST" | tr -d '\r')
  local below=/Quorvel/skins/$first
  while ((${#folder} + ${#below} < $1)); do
    part=$(($1 - ${#folder} - ${#below} - 1))
    ((part <= 200)) || part=200
    ((part >= 1)) || part=1
    folder+=/$(head -c "$part" /dev/zero | tr '\0' a)
  done
  use_data_folder "$folder"
  mkdir -p "$XDG_DATA_HOME/Quorvel"
  : >"$SKINS"
  local path=$SKINS/$first
  note "path of ${#path} bytes"
  start_installer
  wait_for_window
  wait_for_error_box
  local x y width height
  read -r x y width height <<<"$(error_box_geometry)"
  screenshot error_box
  note "error box ${width}x$height at $x,$y"
  ((x >= area_left + 8 && y >= area_top && x + width <= area_left + area_width - 8 &&
    y + height <= area_top + area_height)) ||
    fail "error box ${width}x$height at $x,$y is not in the work area less its margin (see $SHOT)"
  box_colours $((x + 12)) $((y + 12)) 48 60 | grep -qx "255,0,0" ||
    fail "no stop icon at the error box's top left (see $SHOT)"
  expect_error_box_text "Cannot create file \"$path\". Not a directory."
  xdotool key Return
  wait_for "the error box to close" no_error_box
  click_glyph
  expect_exit_code_0
}

# On a display of two Xinerama screens (XVFB_SCREENS: the first 800 x 600, the second larger,
# both at the corner, as Xvfb places them), the window and the error box are centred on the
# first screen, not on the whole display.
case_two_monitors() {
  mkdir -p "$XDG_DATA_HOME/Quorvel"
  : >"$SKINS"
  start_installer
  wait_for_window
  window_at 220 120 ||
    fail "window at $WINDOW_X,$WINDOW_Y, not centred on the first screen at 220,120"
  wait_for_error_box
  local x y width height
  read -r x y width height <<<"$(error_box_geometry)"
  screenshot error_box
  note "error box ${width}x$height at $x,$y"
  ((x == (800 - width) / 2 && y == (600 - height) / 2)) ||
    fail "error box ${width}x$height at $x,$y, not centred on the first screen (see $SHOT)"
  xdotool key Return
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

# The error box's text, beside the stop icon and above OK (with "full", down to its last line
# just above OK), and the caption of OK, inside its focus rectangle, hold dark pixels. Without a
# window manager the box draws its own frame: 3 pixels on each side, 18 more for the caption.
expect_error_box_shows_text() {
  local x y width height side=0 caption=0
  [[ -n ${WINDOW_MANAGER:-} ]] || side=3 caption=18
  read -r x y width height <<<"$(error_box_geometry)"
  screenshot error_box
  local text_left=$((x + side + 56)) text_top=$((y + side + caption + 12))
  local button_left=$((x + (width - 75) / 2)) button_top=$((y + height - side - 35))
  local text_bottom=$((button_top - 12)) text_width=$((width - 2 * side - 68))
  expect_text_on_screen "error box text" $text_left $text_top $text_width \
    $((text_bottom - text_top))
  [[ ${1:-} != full ]] ||
    expect_text_on_screen "the error box's last line" $text_left $((text_bottom - 13)) \
      $text_width 13
  expect_text_on_screen "OK caption" $((button_left + 6)) $((button_top + 6)) 62 11
}

expect_text_on_screen() { WINDOW_X=0 WINDOW_Y=0 expect_text_in "$@"; }

# No font at all: a fontconfig configuration without any folder, and Wine's folder, which the
# installer reads itself, emptied.
use_no_fonts() {
  cat >"$WORK/fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig></fontconfig>
CONF
  export FONTCONFIG_FILE=$WORK/fonts.conf
  hide_wine_fonts
}

# Without any font, the labels, the close glyph (a cross of two strokes), the error box's text
# and its OK caption are drawn in the X server's core font; standard error names each missing
# face once, with the Debian packages that give a face.
case_no_font() {
  use_no_fonts
  start_frozen_until "the painted window" painted initial
  expect_text_in "product name" $TITLE_MIDDLE_BOX
  expect_text_in "status line" $INFO_LEFT_BOX
  expect_text_in "counter" $COUNT_BOX
  expect_text_in "close glyph" $GLYPH_BOX
  kill -CONT "$INSTALLER_PID"
  wait_for_error_box
  expect_error_box_shows_text
  expect_error_box_text "Resource Missing_Gamma not found."
  xdotool key Return
  wait_for "the error box to close" no_error_box
  click_glyph
  expect_exit_code_0
  local marlett tahoma
  marlett="No font \"Marlett\" found (Debian's package fonts-wine has it); its close glyph is drawn \
as a cross of two strokes."
  tahoma="No font \"Tahoma\" found (Debian's package fonts-wine has it), nor any sans face \
(fonts-dejavu-core gives one); its text is drawn in the X server's font \"fixed\"."
  [[ $(sort "$WORK/installer.log") == "$marlett"$'\n'"$tahoma" ]] ||
    fail "standard error does not name the missing fonts once: $(cat "$WORK/installer.log")"
}

# Wine's two faces are read from their files alone, never through the system's fontconfig
# configuration: with a configuration that fontconfig cannot read (it would say so on standard
# error) and no font cache, the text and the close glyph are drawn as usual and standard error
# stays empty, so no face is missing either.
case_faces_without_system_configuration() {
  echo "<fontconfig" >"$WORK/fonts.conf"
  export FONTCONFIG_FILE=$WORK/fonts.conf XDG_CACHE_HOME=$WORK/no-cache
  start_frozen_until "the painted window" painted initial
  expect_text_in "product name" $TITLE_MIDDLE_BOX
  expect_text_in "status line" $INFO_LEFT_BOX
  expect_text_in "counter" $COUNT_BOX
  local point
  for point in "176 42" "184 42" "176 51" "185 51" "180 46"; do
    (($(dark_pixels $point 1 1) == 1)) || fail "close cross missing at $point (see $SHOT)"
  done
  kill -CONT "$INSTALLER_PID"
  wait_for "the finished display" finished_shown
  click_glyph
  expect_exit_code_0
  [[ ! -s $WORK/installer.log ]] || fail "standard error is not empty: $(cat "$WORK/installer.log")"
}

# Where the display cannot be opened, the installer says why on standard error and ends with
# exit code 1: with DISPLAY unset or empty, that no display is set; else which one it is.
case_no_display() {
  local missing=$WORK/no-such-display:0 unset="Cannot open the X display: no display is set \
(DISPLAY is empty)."
  expect_start_without_display "unset" "$unset" env -u DISPLAY "$INSTALLER"
  expect_start_without_display "empty" "$unset" env DISPLAY= "$INSTALLER"
  expect_start_without_display "$missing" "Cannot open the X display \"$missing\"." \
    env DISPLAY="$missing" "$INSTALLER"
}

# expect_start_without_display DISPLAY_SETTING EXPECTED_MESSAGE COMMAND...
expect_start_without_display() {
  local setting=$1 expected=$2 said code=0
  shift 2
  said=$("$@" 2>&1) || code=$?
  ((code == 1)) || fail "DISPLAY $setting: exit code $code, not 1"
  [[ $said == "$expected" ]] || fail "DISPLAY $setting: standard error says: $said"
}

# The manifest names a sound of 60,000 characters that the pack lacks. The error box keeps within
# the screen, shows its text down to OK, which is on the screen and closes it with a click, and
# Ctrl+C copies the whole text.
case_long_text() {
  start_installer
  wait_for_window
  wait_for_error_box
  wait_for "the error box and its frame within the screen" error_box_within_screen
  note "error box $(error_box_geometry), frame $(frame_extents)"
  local line
  line=$(manifest_line 1)
  expect_error_box_text "Resource ${line%.mp3} not found."
  expect_error_box_shows_text full
  click_ok
  wait_for "the error box to close" no_error_box
  click_glyph
  expect_exit_code_0
}

# The window manager's frame around the error box: "left right top bottom", none without one.
frame_extents() {
  local extents
  extents=$(xprop -id "$BOX" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ,)
  echo "${extents:-0 0 0 0}"
}

error_box_within_screen() {
  local x y width height left right top bottom
  read -r x y width height <<<"$(error_box_geometry)"
  read -r left right top bottom <<<"$(frame_extents)"
  ((x - left >= 0 && y - top >= 0 && x + width + right <= SCREEN_WIDTH &&
    y + height + bottom <= SCREEN_HEIGHT))
}

# Line K of the manifest; the folder of a line's file (skins for an archive, else sounds); where
# the run writes that file and what the pack holds for it.
manifest_line() { sed -n "$1p" "$MANIFEST" | tr -d '\r'; }
kind_of() { if [[ $1 == *.zip ]]; then echo skins; else echo sounds; fi; }
destination_of() { echo "$XDG_DATA_HOME/Quorvel/$(kind_of "$1")/$1"; }
pack_file_of() { echo "$PACK/$(kind_of "$1")/$1"; }

# Everything below the data folder, one "TYPE PATH" a line (d folder, f file), sorted.
data_tree() { (cd "$XDG_DATA_HOME" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort); }
in_data_tree() { echo "${1#"$XDG_DATA_HOME/"}"; }

readonly LIST_FILES=("f Quorvel/skins/skinlist.html" "f Quorvel/sounds/sounds.html")

# tree_of_run K [ENTRY...]: the data tree after a run that wrote the manifest's first K lines,
# with the given further entries.
tree_of_run() {
  local line entries=("d Quorvel" "d Quorvel/skins" "d Quorvel/sounds" "${@:2}")
  for ((line = 1; line <= $1; line++)); do
    entries+=("f $(in_data_tree "$(destination_of "$(manifest_line "$line")")")")
  done
  printf '%s\n' "${entries[@]}" | LC_ALL=C sort
}

expect_data_tree() {
  [[ $(data_tree) == "$1" ]] || fail "data folder holds: $(data_tree | tr '\n' ' ')"
}

# expect_lines_as_pack K: the files of the manifest's first K lines hold the pack's bytes.
expect_lines_as_pack() {
  local line name
  for ((line = 1; line <= $1; line++)); do
    name=$(manifest_line "$line")
    cmp -s "$(pack_file_of "$name")" "$(destination_of "$name")" ||
      fail "$name differs from the pack's"
  done
}

expect_list_files_unchanged() {
  [[ $(cat "$SKINS/skinlist.html") == "<html>skins</html>" &&
    $(cat "$SOUNDS/sounds.html") == "<html>sounds</html>" ]] || fail "list files changed"
}

# Faults that stop the run at one of its files. Each setup_FAULT prepares the data folder and sets
# FAILING_LINE (the manifest line whose file fails), MESSAGE (the error box's text) and
# EXPECTED_TREE (the data folder afterwards); check_FAULT looks at what the fault left behind.

# The data folder on a small file system that holds the whole pack, so that the free-space check
# passes; a filler takes the room once the second file is written. The pack's first three files
# are skins.
setup_disk_full() {
  expect_own_mount_namespace
  mkdir "$WORK/disk"
  mount -t tmpfs -o size=4m tmpfs "$WORK/disk"
  use_data_folder "$WORK/disk/data"
  precreate_list_files
  FAILING_LINE=3 MESSAGE="Stream write error."
  EXPECTED_TREE=$(tree_of_run 2 "${LIST_FILES[@]}")
  watch_skins_folder
}

# The same over an older copy of the third file, which the failed write leaves as it was.
setup_disk_full_over_old() {
  setup_disk_full
  OBSTACLE=$(destination_of "$(manifest_line 3)")
  put_old_copy
  EXPECTED_TREE=$(tree_of_run 2 "${LIST_FILES[@]}" "f $(in_data_tree "$OBSTACLE")")
}

# The skins folder's events, as "EVENTS NAME" lines on the descriptor SKINS_EVENTS.
watch_skins_folder() {
  exec {SKINS_EVENTS}< <(exec inotifywait -m -e create,modify,close_write,delete,moved_to \
    --format '%e %f' "$SKINS" 2>&1)
  started_pids+=("$!")
  local line=""
  until [[ $line == "Watches established." ]]; do
    read -r -t "$WAIT_SECONDS" -u "$SKINS_EVENTS" line || fail "inotifywait did not start"
  done
}

# next_skins_event PATTERN: sets EVENT and EVENT_FILE to the next event in the skins folder of a
# file whose name matches the pattern.
next_skins_event() {
  while read -r -t "$WAIT_SECONDS" -u "$SKINS_EVENTS" EVENT EVENT_FILE; do
    # shellcheck disable=SC2053
    [[ $EVENT_FILE == $1 ]] && return 0
  done
  fail "no further event of $1"
}

# The name pattern of the temporary files that a file is written to before it is put in place.
readonly TEMPORARY=".frostlark-????????.tmp"

# The filler: as soon as the second file is in place it holds the installer (whose next write
# comes 100 ms later at the earliest), fills the disk but for half of what the third file needs,
# and lets the installer go on.
fill_disk_after_second_file() {
  local second third
  second=$(manifest_line 2) third=$(manifest_line 3)
  EVENT=""
  until [[ $EVENT == MOVED_TO || $EVENT == CLOSE_WRITE,CLOSE ]]; do next_skins_event "$second"; done
  [[ $EVENT == MOVED_TO ]] || fail "the second file was written under its own name"
  kill -STOP "$INSTALLER_PID"
  [[ -z $(find "$SKINS" -name "$TEMPORARY") ]] ||
    fail "the third file was begun before the filler could fill the disk"
  local free_blocks block_size keep
  read -r free_blocks block_size < <(stat -f -c '%a %S' "$SKINS")
  keep=$(($(stat -c %s "$(pack_file_of "$third")") / 2 / block_size * block_size))
  fallocate -l $((free_blocks * block_size - keep)) "$WORK/disk/filler"
  kill -CONT "$INSTALLER_PID"
}

# The third file was begun under a temporary name, written part-way (the room left took some of
# its bytes), closed and removed; nothing came under the third file's own name.
check_disk_full() {
  local events=()
  next_skins_event "$TEMPORARY"
  local temporary=$EVENT_FILE
  events+=("$EVENT")
  until [[ $EVENT == DELETE ]]; do
    next_skins_event "*"
    [[ $EVENT_FILE == "$temporary" ]] || fail "$EVENT of $EVENT_FILE while the third was written"
    events+=("$EVENT")
  done
  local expected="CREATE MODIFY CLOSE_WRITE,CLOSE DELETE"
  [[ $(printf '%s\n' "${events[@]}" | uniq | paste -s -d ' ') == "$expected" ]] ||
    fail "the third file's events: ${events[*]}"
}

# The user's older copy of the failing line's file, which a fault must leave as it was.
put_old_copy() { echo "the user's old copy" >"$OBSTACLE"; }
expect_old_copy() {
  [[ $(cat "$OBSTACLE") == "the user's old copy" ]] || fail "the old copy changed"
}

check_disk_full_over_old() {
  check_disk_full
  expect_old_copy
}

# A file-size limit of half the first file, which has an older copy: the write fails as on a full
# disk, not by the signal that the limit raises, and the older copy stays.
setup_file_size_limit() {
  precreate_list_files
  FAILING_LINE=1
  OBSTACLE=$(destination_of "$(manifest_line 1)")
  put_old_copy
  local kilobytes
  kilobytes=$(($(stat -c %s "$(pack_file_of "$(manifest_line 1)")") / 2048))
  # shellcheck disable=SC2016
  LAUNCHER=(bash -c 'ulimit -f "$0" && exec "$1"' "$kilobytes")
  MESSAGE="Stream write error."
  EXPECTED_TREE=$(tree_of_run 0 "${LIST_FILES[@]}" "f $(in_data_tree "$OBSTACLE")")
}

check_file_size_limit() { expect_old_copy; }

# The data folder on a file system that holds the pack's bytes with a few kilobytes to spare, but
# not the whole blocks that its files take: the check refuses the run before it writes.
setup_tight_disk() {
  expect_own_mount_namespace
  local file bytes=0 blocks=0 free_blocks block_size
  for file in $(pack_files); do bytes=$((bytes + $(stat -c %s "$PACK/$file"))); done
  mkdir "$WORK/disk"
  mount -t tmpfs -o size=$(((bytes + 8192 + 4095) / 4096 * 4096)) tmpfs "$WORK/disk"
  use_data_folder "$WORK/disk/data"
  mkdir -p "$SKINS" "$SOUNDS"
  read -r free_blocks block_size < <(stat -f -c '%a %S' "$SKINS")
  ((free_blocks * block_size >= bytes)) || fail "the disk does not even hold the pack's bytes"
  for file in $(pack_files); do
    blocks=$((blocks + ($(stat -c %s "$PACK/$file") + block_size - 1) / block_size))
  done
  ((blocks > free_blocks)) || fail "the disk holds the pack's blocks"
  FAILING_LINE=1
  MESSAGE="Not enough free disk space in \"$SKINS\": $((((blocks - free_blocks) * \
    block_size + 1023) / 1024)) KB more are needed."
  EXPECTED_TREE=$'d Quorvel\nd Quorvel/skins\nd Quorvel/sounds'
}

check_tight_disk() { :; }

# A folder, with a file in it, in place of the third skin's file.
setup_folder_in_place() {
  precreate_list_files
  FAILING_LINE=3
  OBSTACLE=$(destination_of "$(manifest_line 3)")
  mkdir "$OBSTACLE"
  echo "the user's own" >"$OBSTACLE/note"
  MESSAGE="Cannot create file \"$OBSTACLE\". Is a directory."
  EXPECTED_TREE=$(tree_of_run 2 "${LIST_FILES[@]}" "d $(in_data_tree "$OBSTACLE")" \
    "f $(in_data_tree "$OBSTACLE")/note")
}

check_folder_in_place() {
  [[ $(cat "$OBSTACLE/note") == "the user's own" ]] || fail "the file in the folder changed"
}

# The third skin's file exists and is mounted read-only onto itself. The new file cannot be
# renamed over a mount point, which the system's reason says.
setup_read_only() {
  expect_own_mount_namespace
  precreate_list_files
  FAILING_LINE=3
  OBSTACLE=$(destination_of "$(manifest_line 3)")
  put_old_copy
  mount --bind "$OBSTACLE" "$OBSTACLE"
  mount -o remount,bind,ro "$OBSTACLE"
  MESSAGE="Cannot create file \"$OBSTACLE\". Device or resource busy."
  EXPECTED_TREE=$(tree_of_run 2 "${LIST_FILES[@]}" "f $(in_data_tree "$OBSTACLE")")
}

check_read_only() { expect_old_copy; }

# The data folder is a read-only file system: no folder can be made in it, and the message says
# why the first file's folder is missing.
setup_read_only_data_folder() {
  expect_own_mount_namespace
  mkdir "$WORK/read-only"
  mount -t tmpfs -o ro,size=64k tmpfs "$WORK/read-only"
  use_data_folder "$WORK/read-only"
  FAILING_LINE=1
  MESSAGE="Cannot create file \"$(destination_of "$(manifest_line 1)")\". Read-only file system."
  EXPECTED_TREE=""
}

check_read_only_data_folder() { :; }

# A regular file named Quorvel in the data folder: neither destination folder can be made.
setup_quorvel_file() {
  echo "not a folder" >"$XDG_DATA_HOME/Quorvel"
  FAILING_LINE=1
  MESSAGE="Cannot create file \"$(destination_of "$(manifest_line 1)")\". Not a directory."
  EXPECTED_TREE="f Quorvel"
}

check_quorvel_file() {
  [[ $(cat "$XDG_DATA_HOME/Quorvel") == "not a folder" ]] || fail "the file Quorvel changed"
}

# One error box with the fault's text; the run stops at the failing line: the files before it hold
# the pack's bytes, its own file and those after it are not written, the list files stay as they
# were, and the window stays open without the finished display.
case_fault() {
  "setup_$1"
  start_installer
  wait_for_window
  if [[ $1 == disk_full* ]]; then
    fill_disk_after_second_file
  fi
  wait_for_error_box
  (($(error_box_count) == 1)) || fail "$(error_box_count) error boxes"
  expect_error_box_text "$MESSAGE"
  xdotool key Return
  wait_for "the error box to close" no_error_box
  screenshot stopped
  expect_blank "no finished message" $FINISHED_BOX
  installer_running || fail "the installer ended with the error box"
  click_glyph
  expect_exit_code_0
  expect_data_tree "$EXPECTED_TREE"
  expect_lines_as_pack $((FAILING_LINE - 1))
  if [[ -e $SKINS/skinlist.html ]]; then
    expect_list_files_unchanged
  fi
  "check_$1"
}

# A symbolic link to another account's file, or a named pipe, where the third file goes: the run
# replaces it with the pack's file and never opens it, so the file it points to stays as it was
# and nothing waits for a reader.
case_replaced_at_destination() {
  precreate_list_files
  local third
  third=$(destination_of "$(manifest_line 3)")
  mkdir "$WORK/outside"
  echo "another account's file" >"$WORK/outside/precious"
  case $1 in
    link) ln -s "$WORK/outside/precious" "$third" ;;
    fifo) mkfifo "$third" ;;
  esac
  start_installer
  wait_for_window
  wait_for "the finished display" finished_shown
  click_glyph
  expect_exit_code_0
  expect_data_tree "$(tree_of_run "$(pack_files | wc -l)")"
  expect_all_files_identical
  [[ $(cat "$WORK/outside/precious") == "another account's file" ]] ||
    fail "the file outside the data folder changed"
}

temporary_files() { find "$XDG_DATA_HOME/Quorvel" -name "$TEMPORARY"; }

# Whether a file is being written: a temporary file, or a file of the pack not yet whole.
file_being_written() {
  [[ -n $(temporary_files) ]] && return 0
  local file
  for file in $(written_files); do
    [[ -e $PACK/$file && $(stat -c %s "$XDG_DATA_HOME/Quorvel/$file") -lt \
      $(stat -c %s "$PACK/$file") ]] && return 0
  done
  return 1
}

# A signal comes in the middle of a file, which the preloaded slow writes make last. Ctrl+C's
# SIGINT and the session's SIGTERM are taken once the file is in place, so every file is whole;
# SIGKILL cannot be held, but leaves only a temporary file, which the next run removes.
case_signal_mid_file() {
  precreate_list_files
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
  LAUNCHER=(env "LD_PRELOAD=$SLOW_WRITE")
  # With job control the installer starts with SIGINT's default action, as from a terminal; a
  # script's background commands would ignore it.
  set -m
  start_installer
  set +m
  wait_for_window
  wait_for "a file to be written" file_being_written
  kill "-$1" "$INSTALLER_PID"
  wait_for_exit
  local -A expected_exit=([INT]=130 [TERM]=0 [KILL]=137)
  ((EXIT_CODE == expected_exit[$1])) || fail "exit code $EXIT_CODE, not ${expected_exit[$1]}"
  local whole left_over=()
  whole=$(written_files | grep -c -v '/\.frostlark-[0-9a-f]\{8\}\.tmp$' || true)
  ((whole < $(pack_files | wc -l))) || fail "the run went on to its end"
  if [[ $1 == KILL ]]; then
    mapfile -t left_over < <(temporary_files | while read -r f; do echo "f $(in_data_tree "$f")"; done)
    ((${#left_over[@]} <= 1)) || fail "${#left_over[@]} temporary files left"
  fi
  expect_data_tree "$(tree_of_run "$whole" "${LIST_FILES[@]}" "${left_over[@]}")"
  expect_lines_as_pack "$whole"
  [[ $1 == KILL ]] || return 0
  LAUNCHER=()
  start_installer
  wait_for_window
  wait_for "the finished display of the next run" finished_shown
  click_glyph
  expect_exit_code_0
  expect_data_tree "$(tree_of_run "$(pack_files | wc -l)")"
  expect_all_files_identical
}

# Two runs over one data folder, as a double click twice starts them. The first, whose writes are
# slowed, is held stopped while it writes a file; the second, slowed alike, starts then and cleans
# up its folders before its first write; the first goes on once the second writes too, and both
# write the pack's files side by side. Neither removes the other's temporary file: both reach
# their finished display and end with exit code 0 when closed with the glyph, and the folders hold
# the pack's files, whole, and nothing else. Their windows are moved apart, so that both show.
declare -A RUN_PID RUN_WINDOW

case_double_start() {
  precreate_list_files
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
  LAUNCHER=(env "LD_PRELOAD=$SLOW_WRITE")
  start_run first 0
  stop_first_run_mid_file
  local held
  held=$(temporary_files)
  note "the first run stopped while it writes $(basename "$held")"
  start_run second $((SCREEN_WIDTH - 360))
  wait_for "the second run to write" file_written_since "$START_TIME"
  [[ -e $held ]] || note "the second run removed the first run's temporary file"
  kill -CONT "${RUN_PID[first]}"
  wait_for "both finished displays or an error box" both_finished_or_stopped
  local run
  for run in first second; do
    switch_to "$run"
    ! find_error_box || fail "the $run run stopped: $(error_box_text)"
  done
  for run in first second; do
    switch_to "$run"
    click_glyph
    expect_exit_code_0
  done
  expect_data_tree "$(tree_of_run "$(pack_files | wc -l)")"
  expect_all_files_identical
}

# start_run NAME X: starts an installer, known from then on by that name, and moves its window to
# the left edge X.
start_run() {
  INSTALLER_LOG=$1.log
  start_installer
  RUN_PID[$1]=$INSTALLER_PID
  wait_for_window
  RUN_WINDOW[$1]=$WINDOW
  xdotool windowmove --sync "$WINDOW" "$2" "$WINDOW_Y"
}

# The helpers' installer (INSTALLER_PID, WINDOW and its place) is the named run.
switch_to() {
  INSTALLER_PID=${RUN_PID[$1]}
  WINDOW=${RUN_WINDOW[$1]}
  window_place
}

# Stops the first run (the current installer) at a moment when its temporary file is there.
stop_first_run_mid_file() {
  for (( ; ; )); do
    wait_for "the first run to write a file" temporary_file_present
    kill -STOP "$INSTALLER_PID"
    temporary_file_present && return 0
    kill -CONT "$INSTALLER_PID"
  done
}

temporary_file_present() { [[ -n $(temporary_files) ]]; }

# file_written_since TIME: a file in the destination folders was written after that time.
file_written_since() {
  [[ -n $(find "$SKINS" "$SOUNDS" -type f -newermt "@$1" -print -quit) ]]
}

both_finished_or_stopped() {
  local run finished=0
  for run in first second; do
    switch_to "$run"
    find_error_box && return 0
    finished_shown && finished=$((finished + 1))
  done
  ((finished == 2))
}

# The text of the current installer's error box, on one line, as Ctrl+C copies it.
error_box_text() {
  xdotool windowfocus --sync "$BOX" key ctrl+c
  sleep 1
  timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' | grep -v -e '^-*$' -e '^OK' |
    paste -s -d ' '
}

# skinlist.html is a folder with a file in it: its deletion fails unseen, the run finishes and
# sounds.html is deleted all the same.
case_list_file_folder() {
  precreate_list_files
  rm "$SKINS/skinlist.html"
  mkdir "$SKINS/skinlist.html"
  echo "<html>kept</html>" >"$SKINS/skinlist.html/index.html"
  start_installer
  wait_for_window
  wait_for "the finished display" finished_shown
  (($(error_box_count) == 0)) || fail "an error box"
  click_glyph
  expect_exit_code_0
  expect_data_tree "$(tree_of_run "$(pack_files | wc -l)" "d Quorvel/skins/skinlist.html" \
    "f Quorvel/skins/skinlist.html/index.html")"
  expect_lines_as_pack "$(pack_files | wc -l)"
  [[ $(cat "$SKINS/skinlist.html/index.html") == "<html>kept</html>" ]] ||
    fail "the file in the skinlist.html folder changed"
}

# The window dragged by its disc while files are written, then closed with the glyph: the run
# goes on after the drag and writes everything before the program ends.
case_drag_during_run() {
  precreate_list_files
  start_installer
  wait_for_window
  local startX=$WINDOW_X startY=$WINDOW_Y count
  count=$(pack_files | wc -l)
  wait_for "the first file" some_file_written
  drag 100 240 60 40
  (($(file_count) < count)) || fail "the run was over before the drag ended"
  expect_window_at $((startX + 60)) $((startY + 40)) "drag on the disc during the run"
  click_glyph
  expect_exit_code_0
  expect_data_tree "$(tree_of_run "$count")"
  expect_all_files_identical
}

# Runs over the same data folder, each to its finished display and closed with the glyph, leave
# the pack's files and nothing else. Before each run the host product's list files are there.
readonly RUNS_IN_A_ROW=100
# The installer stamped with a changed copy of the pack (changed_pack.sh) runs as the shipped one
# does and writes every file as the changed pack holds it.
case_changed_pack() { case_run; }

case_runs_in_a_row() {
  local run
  for ((run = 1; run <= RUNS_IN_A_ROW; run++)); do
    precreate_list_files
    start_installer
    wait_for_window
    wait_for "the finished display of run $run" finished_shown
    click_glyph
    expect_exit_code_0
  done
  expect_data_tree "$(tree_of_run "$(pack_files | wc -l)")"
  expect_all_files_identical
}

"case_$CASE" "${@:5}"
echo "PASS: $CASE ${*:5}"
