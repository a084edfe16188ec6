#!/bin/bash
# One end-to-end test of the Windows installer on a display of another resolution, under Wine in
# a prefix whose LogPixels is DPI: the layout scaled by DPI / 96, and the rescale when the window
# is told that it came to a display of another resolution, with the helpers of wine_lib.sh.
# usage: wine_dpi_case.sh <case>
# Environment: that of wine_case.sh, and DPI (the prefix's resolution), DPI_HELPER (the
# resolution tests' Win32 helper) and LOGO2X (the logo at twice the size).
# shellcheck disable=SC2046,SC2086
set -euo pipefail
# shellcheck source=SCRIPTDIR/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

begin_case "dpi_$1"

dpi_helper() {
  "$WINE_LOADER" "$DPI_HELPER" "$@"
}

# expect_centred_window <dpi> <screen width> <screen height>
expect_centred_window() {
  local size
  size=$(scaled 360 "$1")
  expect_state "rect=$((($2 - size) / 2)) $((($3 - size) / 2)) $size $size"
}

# The progress control's box in the form, shown or hidden.
expect_bar_at() {
  local box
  box=$(scaled_values "$1" $BAR_BOX)
  [[ $(dpi_helper bar) == "bar=$box" ]] || fail "progress bar at $(dpi_helper bar), expected $box"
}

# The width of the product name's ink at the resolution: the font's height follows the scale.
title_width_at() {
  local count min max
  read -r count min max < <(dark_extent $(scaled_values "$1" $TITLE_BOX))
  echo $((max - min + 1))
}

# expect_widths_in_ratio <what> <width> <reference width> <dpi>: width / reference is dpi / 96,
# within 5 %.
expect_widths_in_ratio() {
  local percent=$(($2 * 100 / $3)) expected=$(($4 * 100 / 96))
  ((percent * 100 >= expected * 95 && percent * 100 <= expected * 105)) ||
    fail "$1 is $2 pixels wide at $4 DPI, $3 at 96 DPI: not in the ratio of the resolutions"
}

# dpi_changed <dpi>: the message that the window came to a display of that resolution, with the
# rectangle of the scaled window around the same centre as the system suggests it.
dpi_changed() {
  local dpi=$1 old_size new_size
  read_origin
  old_size=$(sed -n 's/^rect=[0-9-]* [0-9-]* \([0-9]*\) .*/\1/p' "$WORK/state")
  new_size=$(scaled 360 "$dpi")
  local left=$((WINDOW_X + (old_size - new_size) / 2)) top=$((WINDOW_Y + (old_size - new_size) / 2))
  dpi_helper dpi-changed "$dpi" "$left" "$top" "$new_size" "$new_size"
  expect_state "rect=$left $top $new_size $new_size"
  read_origin
}

# The window is drawn in one copy from its buffer: with the disc, all of it is on the screen.
drawn_on_screen() {
  screenshot initial
  [[ $(client_pixel "$(scaled 180)" "$(scaled 24)") == "$DISC_COLOUR" ]]
}

# The run takes two seconds or so: the window's place is read as soon as it is active, and the
# screenshot taken as soon as it is drawn.
case_dpi_window_layout() {
  start_display
  prepare_tree
  launch "$INSTALLER"
  helper await-active state >"$WORK/state"
  read -r WINDOW_X WINDOW_Y _ < <(sed -n 's/^rect=//p' "$WORK/state")
  wait_for "the window to be drawn" drawn_on_screen
  list_files_present || fail "the run ended before the first screenshot: the machine is too slow"
  expect_centred_window "$DPI" 1024 768
  expect_common_elements "$DPI"
  expect_text_in "status line" $(scaled_values "$DPI" $INFO_BOX)
  local count min
  read -r count min _ < <(dark_extent $(scaled_values "$DPI" $COUNT_BOX))
  ((count > 0 && min <= $(scaled 302))) || fail "counter missing or not left-aligned"
  expect_no_text_in "hidden finished message" $(scaled_values "$DPI" $FINISHED_BOX)
  [[ $(client_pixel "$(scaled 180)" "$(scaled 182)") != "$DISC_COLOUR" ]] || fail "no progress bar"
  expect_bar_at "$DPI"
}

case_dpi_finished_display_and_glyph() {
  start_display
  prepare_tree
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  read_origin
  wait_for "the finished display" finished_on_screen "$DPI"
  expect_finished_display "$DPI"
  expect_pack_written
  click_glyph
  expect_exit_code 0
}

# The presses of the drag case at 96 DPI, taken at the resolution; the window follows the
# pointer by the distance that it moves.
case_dpi_drag() {
  start_display
  prepare_tree
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  await_window
  drag 1 "$(scaled 180)" "$(scaled 260)" 60 0
  expect_moved_by 0 0 "press on the logo"
  drag 1 "$(scaled 10)" "$(scaled 180)" 60 0
  expect_moved_by 0 0 "press on the ring outside the disc's box"
  drag 3 "$(scaled 40)" "$(scaled 180)" 60 0
  expect_moved_by 0 0 "right button on the disc"
  drag 1 "$(scaled 40)" "$(scaled 180)" 100 50
  expect_moved_by 100 50 "left button on the disc"
  drag 1 "$(scaled 30)" "$(scaled 90)" -50 -20
  expect_moved_by -50 -20 "left button on the product name, in the ring"
  click_glyph
  expect_exit_code 0
}

# Finished at the prefix's resolution, the window comes to a display of 96 DPI, where it is the
# unscaled window pixel for pixel, then to one of 192 DPI, where it draws the larger logo; its
# outline, progress bar, fonts and mouse boxes follow each time.
case_dpi_changed() {
  start_display -screen 0 1280x1024x24
  prepare_tree
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  await_window
  expect_centred_window "$DPI" 1280 1024
  wait_for "the finished display" finished_on_screen "$DPI"
  local width_at_start width_at_96
  width_at_start=$(title_width_at "$DPI")

  dpi_changed 96
  wait_for "the finished display at 96 DPI" finished_on_screen 96
  expect_finished_display 96
  expect_bar_at 96
  width_at_96=$(title_width_at 96)
  expect_widths_in_ratio "the product name" "$width_at_start" "$width_at_96" "$DPI"

  dpi_changed 192
  wait_for "the finished display at 192 DPI" finished_on_screen 192
  expect_finished_display 192
  expect_bar_at 192
  expect_widths_in_ratio "the product name" "$(title_width_at 192)" "$width_at_96" 192
  click_glyph_at 192
  expect_exit_code 0
}

# expect_caption_whole_at <dpi> <what> <text> <box> <band left> <band right>: the centred
# label's text, looked for across the band (at 96 DPI) in the rows of its box, is drawn whole:
# its dark pixels span at least the width that ImageMagick gives them unclipped, less one. It is
# centred on the box, except in Wine's 11-pixel Tahoma (96 DPI), whose text extent is some 17
# pixels wider than the glyphs it draws (the per-user note: 189 for 172), so that DrawText's
# centring puts the ink 8 pixels left of the centre.
expect_caption_whole_at() {
  local dpi=$1 what=$2 text=$3 left top width height band_left band_right count min max whole
  # The box's four numbers come in one argument.
  # shellcheck disable=SC2086
  read -r left top width height < <(scaled_values "$dpi" $4)
  band_left=$(scaled "$5" "$dpi") band_right=$(scaled "$6" "$dpi")
  read -r count min max < <(dark_extent "$band_left" "$top" $((band_right - band_left)) "$height")
  whole=$(reference_ink_width "$WINE_FONTS_DIR/tahoma.ttf" "$(scaled 11 "$dpi")" "$text")
  local inked=$((max - min + 1))
  echo "-- $dpi DPI, $what: ink $min..$max ($inked pixels, whole $whole), box $left+$width"
  ((count > 0)) || fail "$what: no text"
  ((inked + 1 >= whole)) ||
    fail "$what at $dpi DPI: $inked pixels of ink, not the $whole of the whole text: cut"
  ((dpi == 96)) || expect_centred_text_in "$what" "$left" "$top" "$width" "$height" "$dpi"
}

expect_finished_captions_at() {
  expect_finished_display "$1"
  expect_caption_whole_at "$1" "status line" "Finished!" "$INFO_BOX" 40 320
  expect_caption_whole_at "$1" "per-user note" "(This file must be run once per user)" \
    "$EVERY_USER_BOX" 30 330
}

# The finished display at the prefix's resolution and on displays of 96, 120 and 192 DPI: Wine's
# Tahoma is wider than the layout's boxes allow, and the centred per-user note grows about its
# centre to show its text whole.
case_dpi_captions() {
  start_display -screen 0 1280x1024x24
  prepare_tree
  launch "$INSTALLER"
  wait_for "the list files to be deleted" list_files_gone
  await_window
  wait_for "the finished display" finished_on_screen "$DPI"
  expect_finished_captions_at "$DPI"
  local dpi
  for dpi in 96 120 192; do
    dpi_changed "$dpi"
    wait_for "the finished display at $dpi DPI" finished_on_screen "$dpi"
    expect_finished_captions_at "$dpi"
  done
  click_glyph_at 192
  expect_exit_code 0
}

"case_dpi_$1"
echo "ok: dpi_$1"
