#!/bin/bash
# One end-to-end test of the Windows installer on a display of another resolution, under Wine in
# a prefix whose LogPixels is DPI: the layout scaled by DPI / 96, and the rescale when the window
# is told that it came to a display of another resolution. The cases run inside wine_case.sh,
# which this script sources with the case's name, and use its helpers: the launch, the window's
# state, screenshots and pixel probes, drags, the pack's files.
# usage: wine_dpi_case.sh <case>
# Environment: that of wine_case.sh, and DPI (the prefix's resolution), DPI_HELPER (the
# resolution tests' Win32 helper) and LOGO2X (the logo at twice the size).
set -euo pipefail

# scaled <value> [dpi]: a layout value at that resolution (the prefix's by default), rounded as
# MulDiv rounds, to the nearest with halves up.
scaled() {
  echo $((($1 * ${2:-$DPI} + 48) / 96))
}

# scaled_box <dpi> <left> <top> <width> <height>
scaled_box() {
  local dpi=$1 value values=()
  shift
  for value in "$@"; do
    values+=("$(scaled "$value" "$dpi")")
  done
  echo "${values[*]}"
}

# scaled_points <dpi> <x,y>...: each point at that resolution.
scaled_points() {
  local dpi=$1 point points=()
  shift
  for point in "$@"; do
    points+=("$(scaled "${point%,*}" "$dpi"),$(scaled "${point#*,}" "$dpi")")
  done
  echo "${points[*]}"
}

dpi_helper() {
  "$WINE_LOADER" "$DPI_HELPER" "$@"
}

# expect_centred_window <dpi> <screen width> <screen height>
expect_centred_window() {
  local size
  size=$(scaled 360 "$1")
  expect_state "rect=$((($2 - size) / 2)) $((($3 - size) / 2)) $size $size"
}

# The probes of the round outline, the ring and the disc at 96 DPI, taken at the resolution. The
# outline lies on the first and the last pixel of the disc's scaled box, 20 to 340 at 96 DPI.
expect_round_disc_at() {
  local dpi=$1 centre first last
  centre=$(scaled 180 "$dpi")
  first=$(scaled 20 "$dpi")
  last=$(($(scaled 340 "$dpi") - 1))
  # shellcheck disable=SC2046
  {
    expect_pixels "$root_colour" "corner outside the round outline" \
      $(scaled_points "$dpi" 2,2 357,2 2,357 357,357)
    expect_pixels "$ring_colour" "grey ring" $(scaled_points "$dpi" 180,8 8,180 352,180 180,352)
    expect_pixels "0 0 0" "the disc's black outline" \
      "$centre,$first" "$first,$centre" "$last,$centre" "$centre,$last"
    expect_pixels "$disc_colour" "disc" $(scaled_points "$dpi" 180,24 40,180 320,180 300,250 180,330)
  }
}

# The logo in its scaled box: above 144 DPI the picture at twice the size, else the normal one;
# drawn as it is where the box has its size, else resampled by area averaging, which
# ImageMagick's -scale does too, within one level of rounding.
expect_logo_at() {
  local dpi=$1 left top width height picture differing
  read -r left top width height < <(scaled_box "$dpi" 115 204 142 111)
  picture=$LOGO
  ((dpi <= 144)) || picture=$LOGO2X
  convert "$shot" -crop "${width}x$height+$((ox + left))+$((oy + top))" +repage "$work/logo.png"
  if [[ $(identify -format %wx%h "$picture") == "${width}x$height" ]]; then
    differing=$(compare -metric AE "$work/logo.png" "$picture" null: 2>&1 || true)
  else
    convert "$picture" -scale "${width}x$height!" "$work/logo_expected.png"
    differing=$(compare -metric AE -fuzz 1% "$work/logo.png" "$work/logo_expected.png" null: 2>&1 ||
      true)
  fi
  [[ $differing == 0 ]] || fail "the logo at $dpi DPI differs from $picture in $differing pixels"
}

# The text's ink is centred in its box, within 4 pixels at 96 DPI, as many more as the scale
# makes of them.
expect_centred_text_at() {
  local dpi=$1 what=$2 count min max centre tolerance
  shift 2
  read -r count min max < <(dark_extent "$@")
  ((count > 0)) || fail "$what: no text in box $*"
  centre=$((2 * $1 + $3))
  tolerance=$((2 * $(scaled 4 "$dpi")))
  (((min + max + 1 - centre) * (min + max + 1 - centre) <= tolerance * tolerance)) ||
    fail "$what: text spans $min..$max, not centred in box $*"
}

expect_common_elements_at() {
  local dpi=$1
  expect_round_disc_at "$dpi"
  expect_logo_at "$dpi"
  # shellcheck disable=SC2046
  {
    expect_text_in "close glyph" $(scaled_box "$dpi" "${glyph_box[@]}")
    expect_centred_text_at "$dpi" "product name" $(scaled_box "$dpi" "${title_box[@]}")
    expect_centred_text_at "$dpi" "subtitle" $(scaled_box "$dpi" "${subtitle_box[@]}")
  }
}

# The progress control's box in the form, shown or hidden.
expect_bar_at() {
  local box
  box=$(scaled_box "$1" 65 174 229 17)
  [[ $(dpi_helper bar) == "bar=$box" ]] || fail "progress bar at $(dpi_helper bar), expected $box"
}

# The bar's row below the per-user note shows the bare disc.
bar_hidden_at() {
  local x
  for x in 66 120 180 240 293; do
    [[ $(pixel "$(scaled "$x" "$1")" "$(scaled 189 "$1")") == "$disc_colour" ]] || return 1
  done
}

finished_on_screen_at() {
  screenshot "finished_$1"
  bar_hidden_at "$1"
}

# The finished message is sized to its text. From 144 DPI on, Tahoma's text is wider than the
# scaled box, and its end, the "!", shows in the 10 pixels at the layout's scale right of it.
expect_finished_message_end_at() {
  local dpi=$1
  expect_text_in "the finished message's end, right of its scaled box" \
    $(($(scaled 65 "$dpi") + $(scaled 229 "$dpi"))) "$(scaled 155 "$dpi")" "$(scaled 10 "$dpi")" \
    "$(scaled 13 "$dpi")"
}

# shellcheck disable=SC2046
expect_finished_display_at() {
  local dpi=$1 count min max
  expect_common_elements_at "$dpi"
  bar_hidden_at "$dpi" || fail "the progress bar is still shown"
  expect_no_text_in "hidden counter" $(scaled_box "$dpi" "${count_box[@]}")
  read -r count min max < <(dark_extent $(scaled_box "$dpi" "${info_box[@]}"))
  ((count > 0 && max - min < $(scaled 80 "$dpi"))) ||
    fail "status line is not the short \"Finished!\" ($min..$max)"
  expect_centred_text_at "$dpi" "status line" $(scaled_box "$dpi" "${info_box[@]}")
  read -r count min max < <(dark_extent $(scaled_box "$dpi" "${finished_box[@]}"))
  ((count > 0 && min <= $(scaled 67 "$dpi"))) ||
    fail "finished message missing or not left-aligned ($min..$max)"
  ((dpi < 144)) || expect_finished_message_end_at "$dpi"
  expect_text_in "per-user note" $(scaled_box "$dpi" "${every_user_box[@]}")
}

# The width of the product name's ink at the resolution: the font's height follows the scale.
title_width_at() {
  local count min max
  # shellcheck disable=SC2046
  read -r count min max < <(dark_extent $(scaled_box "$1" "${title_box[@]}"))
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
  old_size=$(sed -n 's/^rect=[0-9-]* [0-9-]* \([0-9]*\) .*/\1/p' "$work/state")
  new_size=$(scaled 360 "$dpi")
  local left=$((ox + (old_size - new_size) / 2)) top=$((oy + (old_size - new_size) / 2))
  dpi_helper dpi-changed "$dpi" "$left" "$top" "$new_size" "$new_size"
  expect_state "rect=$left $top $new_size $new_size"
  read_origin
}

# ================================ cases ================================

# The window is drawn in one copy from its buffer: with the disc, all of it is on the screen.
drawn_on_screen() {
  screenshot initial
  [[ $(pixel "$(scaled 180)" "$(scaled 24)") == "$disc_colour" ]]
}

# The run takes two seconds or so: the window's place is read as soon as it is active, and the
# screenshot taken as soon as it is drawn.
case_dpi_window_layout() {
  start_display 1024x768
  prepare_tree
  launch "$INSTALLER"
  helper await-active state >"$work/state"
  read -r ox oy _ < <(sed -n 's/^rect=//p' "$work/state")
  await "the window to be drawn" drawn_on_screen
  list_files_present || fail "the run ended before the first screenshot: the machine is too slow"
  expect_centred_window "$DPI" 1024 768
  expect_common_elements_at "$DPI"
  # shellcheck disable=SC2046
  expect_text_in "status line" $(scaled_box "$DPI" "${info_box[@]}")
  local count min
  # shellcheck disable=SC2046
  read -r count min _ < <(dark_extent $(scaled_box "$DPI" "${count_box[@]}"))
  ((count > 0 && min <= $(scaled 302))) || fail "counter missing or not left-aligned"
  # shellcheck disable=SC2046
  expect_no_text_in "hidden finished message" $(scaled_box "$DPI" "${finished_box[@]}")
  [[ $(pixel "$(scaled 180)" "$(scaled 182)") != "$disc_colour" ]] || fail "no progress bar"
  expect_bar_at "$DPI"
}

case_dpi_finished_display_and_glyph() {
  start_display
  prepare_tree
  launch "$INSTALLER"
  await "the list files to be deleted" list_files_gone
  read_origin
  await "the finished display" finished_on_screen_at "$DPI"
  expect_finished_display_at "$DPI"
  expect_pack_written
  click_at "$(scaled 181)" "$(scaled 47)"
  expect_exit_code 0
}

# The presses of the drag case at 96 DPI, taken at the resolution; the window follows the
# pointer by the distance that it moves.
case_dpi_drag() {
  start_display
  prepare_tree
  launch "$INSTALLER"
  await "the list files to be deleted" list_files_gone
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
  click_at "$(scaled 181)" "$(scaled 47)"
  expect_exit_code 0
}

# Finished at the prefix's resolution, the window comes to a display of 96 DPI, where it is the
# unscaled window pixel for pixel, then to one of 192 DPI, where it draws the larger logo; its
# outline, progress bar, fonts and mouse boxes follow each time.
case_dpi_changed() {
  start_display 1280x1024
  prepare_tree
  launch "$INSTALLER"
  await "the list files to be deleted" list_files_gone
  await_window
  expect_centred_window "$DPI" 1280 1024
  await "the finished display" finished_on_screen_at "$DPI"
  local width_at_start width_at_96
  width_at_start=$(title_width_at "$DPI")

  dpi_changed 96
  await "the finished display at 96 DPI" finished_on_screen
  expect_finished_display
  expect_bar_at 96
  width_at_96=$(title_width_at 96)
  expect_widths_in_ratio "the product name" "$width_at_start" "$width_at_96" "$DPI"

  dpi_changed 192
  await "the finished display at 192 DPI" finished_on_screen_at 192
  expect_finished_display_at 192
  expect_bar_at 192
  expect_widths_in_ratio "the product name" "$(title_width_at 192)" "$width_at_96" 192
  click_at "$(scaled 181 192)" "$(scaled 47 192)"
  expect_exit_code 0
}

# reference_ink_width <pixel height> <text>: the width of the text's dark pixels as ImageMagick
# draws it unclipped in the Tahoma that Wine uses.
reference_ink_width() {
  convert -background white -fill black -font "$WINE_FONTS_DIR/tahoma.ttf" -density 72 \
    -pointsize "$1" label:"$2" -colorspace gray -threshold 40% -trim -format %w info:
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
  read -r left top width height < <(scaled_box "$dpi" $4)
  band_left=$(scaled "$5" "$dpi") band_right=$(scaled "$6" "$dpi")
  read -r count min max < <(dark_extent "$band_left" "$top" $((band_right - band_left)) "$height")
  whole=$(reference_ink_width "$(scaled 11 "$dpi")" "$text")
  local inked=$((max - min + 1))
  echo "-- $dpi DPI, $what: ink $min..$max ($inked pixels, whole $whole), box $left+$width"
  ((count > 0)) || fail "$what: no text"
  ((inked + 1 >= whole)) ||
    fail "$what at $dpi DPI: $inked pixels of ink, not the $whole of the whole text: cut"
  ((dpi == 96)) || expect_centred_text_at "$dpi" "$what" "$left" "$top" "$width" "$height"
}

expect_finished_captions_at() {
  expect_finished_display_at "$1"
  expect_caption_whole_at "$1" "status line" "Finished!" "${info_box[*]}" 40 320
  expect_caption_whole_at "$1" "per-user note" "(This file must be run once per user)" \
    "${every_user_box[*]}" 30 330
}

# The finished display at the prefix's resolution and on displays of 96, 120 and 192 DPI: Wine's
# Tahoma is wider than the layout's boxes allow, and the centred per-user note grows about its
# centre to show its text whole.
case_dpi_captions() {
  start_display 1280x1024
  prepare_tree
  launch "$INSTALLER"
  await "the list files to be deleted" list_files_gone
  await_window
  await "the finished display" finished_on_screen_at "$DPI"
  expect_finished_captions_at "$DPI"
  local dpi
  for dpi in 96 120 192; do
    dpi_changed "$dpi"
    await "the finished display at $dpi DPI" finished_on_screen_at "$dpi"
    expect_finished_captions_at "$dpi"
  done
  click_at "$(scaled 181 192)" "$(scaled 47 192)"
  expect_exit_code 0
}

# shellcheck source=SCRIPTDIR/wine_case.sh
source "$(dirname "$0")/wine_case.sh" "dpi_$1"
