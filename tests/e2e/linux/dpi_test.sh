#!/usr/bin/env bash
# End-to-end tests of the Linux installer on a display whose Xft.dpi asks for another scale:
#   dpi_test.sh CASE INSTALLER PACK WORK XFT_DPI [DPI]
# XFT_DPI is loaded with xrdb before the installer starts; DPI is the resolution that the window
# is then laid out for (XFT_DPI when not given), or, in the case "change", the value that xrdb
# sets while the installer runs. Places below are the layout's at 96 DPI, scaled as the installer
# scales them; points and boxes are single words split on purpose. LOGO and LOGO2X name the logo
# files that the installer carries.
# shellcheck disable=SC2086,SC2046
# shellcheck source=lib.sh
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

readonly CASE=$1 INSTALLER=$2 PACK=$3 # INSTALLER and PACK are read by lib.sh
readonly XFT_DPI=$5 DPI=${6:-$5}
prepare_work "$4"
open_display
echo "Xft.dpi: $XFT_DPI" | xrdb -merge
note "Xft.dpi: $XFT_DPI, laid out for $DPI DPI"

SIZE=$(scaled 360)
readonly SIZE

# find_window_of_size SIZE: sets WINDOW to the installer's window of that size, if it is shown.
find_window_of_size() {
  local id
  for id in $(titled_windows); do
    if [[ $(window_size "$id") == "${1}x$1" ]]; then
      WINDOW=$id
      return 0
    fi
  done
  return 1
}

# The installer window is the one of the scaled size.
find_installer_window() { find_window_of_size "$SIZE"; }

# at VALUE...: places of the layout (points, boxes) at DPI.
at() { scaled_values "$DPI" "$@"; }
expect_at() { expect_client_pixel $(at $1 $2) "$3" "$4"; }

# painted_at SIZE: the window of that size is shown and painted: the disc shows at the place
# (40, 180) of the layout at that size, and the progress bar, a child window painted on its own,
# is drawn at (100, 182): until then its place shows the root window that lay below it.
painted_at() {
  find_window_of_size "$1" || return 1
  window_place
  screenshot "window-$1"
  [[ $(client_pixel $((40 * $1 / 360)) $((180 * $1 / 360))) == "$DISC_COLOUR" &&
    $(client_pixel $((100 * $1 / 360)) $((182 * $1 / 360))) != "$ROOT_COLOUR" ]]
}

# Marlett's "r" is a cross: dark near the four corners of the glyph's box and in its centre, not
# between the two upper or the two lower ends.
expect_close_cross() {
  local left top size sixth third x y
  read -r left top size _ <<<"$(at $GLYPH_BOX)"
  sixth=$((size / 6)) third=$((size / 3))
  local corner
  for corner in "$sixth $sixth" "$((size - third)) $sixth" "$sixth $((size - third))" \
    "$((size - third)) $((size - third))"; do
    read -r x y <<<"$corner"
    (($(dark_pixels $((left + x)) $((top + y)) $((third - sixth)) $((third - sixth))) > 0)) ||
      fail "close cross: no stroke near corner $corner of the glyph (see $SHOT)"
  done
  (($(dark_pixels $((left + size / 2)) $((top + size / 2)) 1 1) == 1)) ||
    fail "close cross: its centre is not dark (see $SHOT)"
  for y in $sixth $((size - sixth - 1)); do
    (($(dark_pixels $((left + size / 2)) $((top + y)) 1 1) == 0)) ||
      fail "close glyph is not a cross at its middle, row $y (see $SHOT)"
  done
}

# The window of the scaled size, centred, with every element where the scaled layout puts it, at
# any point before the run's end.
expect_scaled_layout() {
  ((WINDOW_X == (SCREEN_WIDTH - SIZE) / 2 && WINDOW_Y == (SCREEN_HEIGHT - SIZE) / 2)) ||
    fail "window of $SIZE at $WINDOW_X,$WINDOW_Y, not centred"
  expect_round_window "$DPI"
  expect_at 65 174 "$BAR_SHADOW" "bar's sunken border"
  expect_at 290 182 "$BAR_FACE" "the bar's right end, not yet filled"
  expect_text_in "product name" $(at $TITLE_MIDDLE_BOX)
  expect_text_in "subtitle" $(at $SUBTITLE_MIDDLE_BOX)
  expect_text_in "status line" $(at $INFO_LEFT_BOX)
  expect_text_in "counter" $(at $COUNT_BOX)
  expect_blank "hidden finished message" $(at $FINISHED_BOX)
  expect_close_cross
  expect_logo "$DPI"
}

case_layout() {
  start_stopped
  run_in_slices_until "the painted window" painted_at "$SIZE"
  expect_scaled_layout
  kill -CONT "$INSTALLER_PID"
  wait_for "the window to take the focus" has_focus "$WINDOW"
  refute "the disc lets the pointer through" pointer_over_root $(at 180 25)
  pointer_over_root 3 3 || fail "the top left corner takes the pointer"
  pointer_over_root $((SIZE - 4)) $((SIZE - 4)) || fail "the bottom right corner takes the pointer"
  click_glyph
  wait_for_exit
  ((EXIT_CODE == 0)) || fail "exit code $EXIT_CODE, not 0"
}

# The window shown at Xft.dpi XFT_DPI takes the layout at DPI once xrdb sets that value: its new
# size about its old centre, its outline, its bar and all else scaled anew.
case_change() {
  start_stopped
  run_in_slices_until "the painted window at Xft.dpi $XFT_DPI" painted_at \
    $(((360 * XFT_DPI + 48) / 96))
  echo "Xft.dpi: $DPI" | xrdb -merge
  run_in_slices_until "the painted window at $DPI DPI" painted_at "$SIZE"
  expect_scaled_layout
  run_to_the_end_and_close
}

# Lets the stopped installer go on to its finished display, whose per-user note shows, and
# closes it with the glyph.
run_to_the_end_and_close() {
  kill -CONT "$INSTALLER_PID"
  wait_for "the finished display" finished_shown
  expect_text_in "per-user note" $(at $EVERY_USER_BOX)
  click_glyph
  wait_for_exit
  ((EXIT_CODE == 0)) || fail "exit code $EXIT_CODE, not 0"
}

# The bar is gone once the finished display shows: its left end, below the per-user note's
# text, shows the disc.
finished_shown() {
  screenshot "finished-$DPI"
  [[ $(client_pixel $(at 67 189)) == "$DISC_COLOUR" ]]
}

# The finished message is sized to its text. From 144 DPI on, Tahoma's text is wider than the
# scaled box, and its end, the "!", shows in the 10 pixels at the layout's scale right of it.
expect_finished_message_end() {
  local right
  right=$(($(scaled 65) + $(scaled 229)))
  (($(dark_pixels "$right" $(scaled 155) $(scaled 10) $(scaled 13)) > 0)) ||
    fail "finished message: no text right of its scaled box, the \"!\" is cut off (see $SHOT)"
}

# The window moves by the disc and the subtitle, not by the logo; the run completes and the
# finished display shows its lines where the scaled layout puts them; the glyph ends it.
case_drag_and_run() {
  start_installer
  wait_for_window
  local startX=$WINDOW_X startY=$WINDOW_Y
  drag $(at 100 240) 60 40
  wait_for "drag on the disc" window_at $((startX + 60)) $((startY + 40))
  drag $(at 180 100) -30 50
  wait_for "drag on the subtitle line" window_at $((startX + 30)) $((startY + 90))
  drag $(at 180 260) 50 30
  sleep 1
  window_at $((startX + 30)) $((startY + 90)) ||
    fail "a press on the logo moved the window to $WINDOW_X,$WINDOW_Y"
  wait_for "the finished display" finished_shown
  expect_all_files_identical
  expect_text_in "Finished!" $(at $INFO_BOX)
  expect_blank "Finished! is centred and shorter than the status line" $(at $INFO_LEFT_BOX)
  expect_text_in "finished message" $(at $FINISHED_BOX)
  ((DPI < 144)) || expect_finished_message_end
  expect_text_in "per-user note" $(at $EVERY_USER_BOX)
  expect_blank "hidden counter" $(at $COUNT_BOX)
  # below the per-user note's text, which from 144 DPI on grows left into the bar's row
  expect_blank "hidden bar, left end" $(at 65 187 19 4)
  installer_running || fail "the installer ended by itself"
  click_glyph
  wait_for_exit
  ((EXIT_CODE == 0)) || fail "exit code $EXIT_CODE, not 0"
}

# expect_caption_whole WHAT ALIGN "BOX" "BAND" FONT_FILE PIXEL_HEIGHT TEXT (the last two at 96
# DPI): the label's text, looked for across the band (left and right, within the disc) in the
# rows of its box, is drawn whole: its dark pixels span at least the width that ImageMagick gives
# them unclipped, less one. A centred one is centred on its box (within 4 pixels at 96 DPI, the
# gap between ink and advance); a left-aligned one starts at its box's left edge.
expect_caption_whole() {
  local what=$1 align=$2 left top width height band_left band_right count min max
  read -r left top width height <<<"$(at $3)"
  read -r band_left band_right <<<"$(at $4)"
  read -r count min max <<<"$(dark_extent "$band_left" "$top" $((band_right - band_left)) "$height")"
  local whole
  whole=$(reference_ink_width "$5" "$(scaled "$6")" "$7")
  local inked=$((max - min + 1))
  note "$what: ink $min..$max ($inked pixels, whole $whole), box $left..$((left + width - 1))"
  ((count > 0)) || fail "$what: no text (see $SHOT)"
  ((inked + 1 >= whole)) ||
    fail "$what: $inked pixels of ink, not the $whole of the whole text: cut (see $SHOT)"
  if [[ $align == centre ]]; then
    local off=$((min + max + 1 - 2 * left - width)) tolerance=$((2 * $(scaled 4)))
    ((off * off <= tolerance * tolerance)) ||
      fail "$what: ink $min..$max not centred on box $left..$((left + width - 1)) (see $SHOT)"
  else
    ((min >= left && min <= left + $(scaled 3))) ||
      fail "$what: ink $min..$max does not start at the box's left edge $left (see $SHOT)"
  fi
}

readonly TAHOMA=/usr/share/wine/fonts/tahoma.ttf MARLETT=/usr/share/wine/fonts/marlett.ttf

# The labels of the two displays, each looked for across the width of the disc at its rows.
expect_titles_and_glyph() {
  expect_caption_whole "close glyph" left "$GLYPH_BOX" "120 240" "$MARLETT" 16 r
  expect_caption_whole "product name" centre "$TITLE_BOX" "70 290" "$TAHOMA" 19 Quorvel
  expect_caption_whole "subtitle" centre "$SUBTITLE_BOX" "50 310" "$TAHOMA" 19 Orvantide
}

expect_initial_captions() {
  expect_titles_and_glyph
  expect_caption_whole "status line" centre "$INFO_BOX" "40 320" "$TAHOMA" 11 \
    "Extracting sounds and skins"
  expect_caption_whole "counter" left "$COUNT_BOX" "296 336" "$TAHOMA" 11 0
}

expect_finished_captions() {
  expect_titles_and_glyph
  expect_caption_whole "status line" centre "$INFO_BOX" "40 320" "$TAHOMA" 11 Finished!
  expect_caption_whole "finished message" left "$FINISHED_BOX" "30 330" "$TAHOMA" 11 \
    "Skins and Sound Effects are now ready for use!"
  expect_caption_whole "per-user note" centre "$EVERY_USER_BOX" "30 330" "$TAHOMA" 11 \
    "(This file must be run once per user)"
}

# Every caption of both displays is whole at the resolution, whatever the font's width makes of
# the boxes: the initial display seen before the run goes far, the finished one after it.
case_captions() {
  start_stopped
  run_in_slices_until "the painted window" painted_at "$SIZE"
  expect_initial_captions
  kill -CONT "$INSTALLER_PID"
  wait_for "the finished display" finished_shown
  expect_finished_captions
  click_glyph
  wait_for_exit
  ((EXIT_CODE == 0)) || fail "exit code $EXIT_CODE, not 0"
}

# Without Wine's fonts the glyph is still a close cross, drawn with anti-aliased edges (more
# colours than the disc and the stroke's), the text is drawn in a stand-in face, and standard
# error says so once for each face, with the package that has it; the glyph still closes the
# window.
case_without_wine_fonts() {
  hide_wine_fonts
  start_stopped
  run_in_slices_until "the painted window" painted_at "$SIZE"
  expect_close_cross
  local colours
  colours=$(box_colours $((WINDOW_X + $(scaled 173))) $((WINDOW_Y + $(scaled 39))) \
    $(scaled 16) $(scaled 16) | wc -l)
  ((colours > 2)) || fail "close cross: $colours colours, its edges are not smoothed (see $SHOT)"
  expect_text_in "product name" $(at $TITLE_MIDDLE_BOX)
  expect_text_in "status line" $(at $INFO_LEFT_BOX)
  run_to_the_end_and_close
  local said marlett tahoma
  said=$(sort "$WORK/installer.log")
  marlett="No font \"Marlett\" found (Debian's package fonts-wine has it); its close glyph is drawn \
as a cross of two strokes."
  tahoma='^No font "Tahoma" found \(Debian.s package fonts-wine has it\); its text is drawn in "[^"]+"\.$'
  [[ $(head -n 1 <<<"$said") == "$marlett" && $(tail -n +2 <<<"$said") =~ $tahoma ]] ||
    fail "standard error does not say once which fonts are missing and what stands in: $said"
}

"case_$CASE"
echo "PASS: $CASE at Xft.dpi $XFT_DPI"
