# shellcheck shell=bash
# The end-to-end scripts' X display work on both platforms (sourced): a private Xvfb, waiting,
# screenshots, pixels, text and the logo read from them, and clicks. Places are client points of
# the installer window, whose screen place the sourcing script keeps in WINDOW_X and WINDOW_Y;
# WORK is the test's folder for screenshots and logs. WAIT_SECONDS bounds every wait.
# shellcheck source=SCRIPTDIR/layout.sh
source "$(dirname "${BASH_SOURCE[0]}")/layout.sh"

: "${WAIT_SECONDS:=30}"
readonly SCREEN_WIDTH=1024 SCREEN_HEIGHT=768
readonly ROOT_COLOUR="32,64,160" # the root window's colour, seen through the window's corners
XVFB_PID=""

# Fails the test, leaving the screen and the window tree in WORK for a look.
fail() {
  echo "FAIL: $*" >&2
  if [[ -n ${DISPLAY:-} ]]; then
    import -window root "$WORK/at-failure.png" 2>/dev/null || true
    xwininfo -root -tree >"$WORK/at-failure-windows.txt" 2>&1 || true
  fi
  exit 1
}

note() { echo "-- $*"; }

# fresh_work_folder FOLDER: WORK, made anew. The folder of an attempt that failed (its ending
# called keep_failed_attempt) is kept beside it as FOLDER.failed, so that a rerun of the test
# does not wipe out what shows why the first attempt failed.
fresh_work_folder() {
  WORK=$1
  if [[ -e $WORK/failed ]]; then
    rm -rf "$WORK.failed"
    mv "$WORK" "$WORK.failed"
    note "the files of the failed attempt before this one are kept in $WORK.failed"
  fi
  rm -rf "$WORK"
  mkdir -p "$WORK"
}

keep_failed_attempt() { : >"$WORK/failed"; }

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

# Whether a child process has ended; one not yet reaped is a zombie.
process_ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  [[ ${stat##*) } == Z* ]]
}

# start_display [SCREEN ARGUMENTS...]: a private Xvfb with the given screens (one of
# SCREEN_WIDTH x SCREEN_HEIGHT by default) and the root window in ROOT_COLOUR; the server takes
# the first free display number and writes it once it is ready. -noreset keeps the root
# window's colour and resources when the last client goes.
start_display() {
  local ready=$WORK/display
  (($# > 0)) || set -- -screen 0 "${SCREEN_WIDTH}x${SCREEN_HEIGHT}x24"
  : >"$ready"
  Xvfb "$@" -nolisten tcp -noreset -displayfd 3 3>"$ready" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  wait_for "Xvfb to start" display_ready_or_failed "$ready"
  [[ -s $ready ]] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  DISPLAY=:$(head -n1 "$ready")
  export DISPLAY
  local red green blue
  IFS=, read -r red green blue <<<"$ROOT_COLOUR"
  xsetroot -solid "$(printf '#%02x%02x%02x' "$red" "$green" "$blue")"
  note "display $DISPLAY"
}

display_ready_or_failed() { [[ -s $1 ]] || process_ended "$XVFB_PID"; }

stop_display() {
  [[ -n $XVFB_PID ]] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=""
}

# screenshot NAME: the whole screen as $WORK/NAME.png, which the reads below use, and its pixels
# as bytes for the pixel reads.
screenshot() {
  SHOT=$WORK/$1.png
  SHOT_RGB=$WORK/$1.rgb
  import -window root "$SHOT"
  SHOT_WIDTH=$(convert "$SHOT" -depth 8 -write "rgb:$SHOT_RGB" -format %w info:)
}

# pixel X Y: "r,g,b" of a screen pixel of the last screenshot.
pixel() {
  od -An -tu1 -j $(((($2 * SHOT_WIDTH) + $1) * 3)) -N 3 "$SHOT_RGB" |
    awk '{ print $1 "," $2 "," $3 }'
}

# client_pixel X Y: the same, at a client point.
client_pixel() { pixel $((WINDOW_X + $1)) $((WINDOW_Y + $2)); }

# expect_client_pixel X Y COLOUR WHAT
expect_client_pixel() {
  local seen
  seen=$(client_pixel "$1" "$2")
  [[ $seen == "$3" ]] || fail "$4: pixel ($1, $2) is $seen, not $3 (see $SHOT)"
}

# expect_client_pixels COLOUR WHAT X,Y...
expect_client_pixels() {
  local colour=$1 what=$2 point
  shift 2
  for point in "$@"; do
    expect_client_pixel "${point%,*}" "${point#*,}" "$colour" "$what"
  done
}

# box_colours LEFT TOP WIDTH HEIGHT: the colours in a screen box of the screenshot, "r,g,b" one a
# line.
box_colours() {
  convert "$SHOT" -crop "$3x$4+$1+$2" +repage -unique-colors -depth 8 txt:- |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1,\2,\3/p'
}

# only_colour LEFT TOP WIDTH HEIGHT COLOUR: whether every pixel of the client box has the colour.
only_colour() {
  [[ $(box_colours $((WINDOW_X + $1)) $((WINDOW_Y + $2)) "$3" "$4") == "$5" ]]
}

# dark_extent LEFT TOP WIDTH HEIGHT: "count leftmost rightmost" of the dark (text) pixels of the
# client box, those at most 20% grey, in client x.
dark_extent() {
  convert "$SHOT" -crop "$3x$4+$((WINDOW_X + $1))+$((WINDOW_Y + $2))" +repage -colorspace gray \
    -threshold 20% -depth 8 txt:- |
    awk -F'[ ,:()]+' -v left="$1" '
      NR > 1 && $3 == 0 {
        n++; x = $1 + left
        if (n == 1 || x < min) min = x
        if (n == 1 || x > max) max = x
      }
      END { printf "%d %d %d\n", n, min, max }'
}

# dark_pixels LEFT TOP WIDTH HEIGHT: how many pixels of the client box are dark.
dark_pixels() {
  local count
  read -r count _ < <(dark_extent "$@")
  echo "$count"
}

# box_contrast LEFT TOP WIDTH HEIGHT: the contrast ratio (WCAG 2, from relative luminance) of the
# text in the client box to what it stands on, the box's most common colour: that of the colour
# farthest from it, "1.00" when the box holds one colour only.
box_contrast() {
  convert "$SHOT" -crop "$3x$4+$((WINDOW_X + $1))+$((WINDOW_Y + $2))" +repage -depth 8 txt:- |
    awk -F'[ ,:()]+' '
      function linear(v) { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ^ 2.4 }
      NR > 1 && !count[$3 "," $4 "," $5]++ {
        luminance[$3 "," $4 "," $5] = 0.2126 * linear($3) + 0.7152 * linear($4) + 0.0722 * linear($5)
      }
      END {
        for (colour in count) if (count[colour] > most) { most = count[colour]; ground = colour }
        best = 1
        for (colour in luminance) {
          a = luminance[colour] + 0.05; b = luminance[ground] + 0.05
          ratio = a > b ? a / b : b / a
          if (ratio > best) best = ratio
        }
        printf "%.2f\n", best
      }'
}

# expect_text_in WHAT LEFT TOP WIDTH HEIGHT
expect_text_in() {
  local what=$1
  shift
  (($(dark_pixels "$@") > 0)) || fail "$what: no text in box $* (see $SHOT)"
}

expect_no_text_in() {
  local what=$1 count
  shift
  count=$(dark_pixels "$@")
  ((count == 0)) || fail "$what: $count text pixels in box $* (see $SHOT)"
}

# reference_ink_width FONT_FILE PIXEL_HEIGHT TEXT: the width of the text's dark pixels as
# ImageMagick draws it in that font, unclipped.
reference_ink_width() {
  convert -background white -fill black -font "$1" -density 72 -pointsize "$2" label:"$3" \
    -colorspace gray -threshold 20% -trim -format %w info:
}

# expect_centred_text_in WHAT LEFT TOP WIDTH HEIGHT [DPI]: the text's ink is centred in its box
# within 4 pixels at 96 DPI, as many more as the scale makes of them: the system centres the
# text's advance width, which reaches a few pixels beyond the ink of its last letter.
expect_centred_text_in() {
  local what=$1 count min max off tolerance
  read -r count min max < <(dark_extent "$2" "$3" "$4" "$5")
  ((count > 0)) || fail "$what: no text in box $2 $3 $4 $5 (see $SHOT)"
  off=$((min + max + 1 - 2 * $2 - $4)) tolerance=$((2 * $(scaled 4 "${6:-}")))
  ((off * off <= tolerance * tolerance)) ||
    fail "$what: text spans $min..$max, not centred in box $2 $3 $4 $5 (see $SHOT)"
}

# expect_round_window DPI: the round outline at that resolution: the corners outside it show the
# root window, then the ring, the disc's outline and the disc.
expect_round_window() {
  local dpi=$1 centre first last
  centre=$(scaled "$DISC_CENTRE" "$dpi")
  first=$(scaled "$DISC_BOX_FIRST" "$dpi")
  last=$(($(scaled "$DISC_BOX_END" "$dpi") - 1))
  # shellcheck disable=SC2046,SC2086
  {
    expect_client_pixels "$ROOT_COLOUR" "corner outside the round outline" \
      $(scaled_points "$dpi" $CORNER_POINTS)
    expect_client_pixels "$RING_COLOUR" "grey ring" $(scaled_points "$dpi" $RING_POINTS)
    expect_client_pixels "$OUTLINE_COLOUR" "the disc's black outline" \
      "$centre,$first" "$first,$centre" "$last,$centre" "$centre,$last"
    expect_client_pixels "$DISC_COLOUR" "disc" $(scaled_points "$dpi" $DISC_POINTS)
  }
}

# expect_logo DPI: the logo's box holds the logo, above 144 DPI the one at twice the size ($LOGO,
# $LOGO2X): as it is where the box has its size, else resampled by area averaging, which
# ImageMagick's -scale does too, within one level of rounding.
expect_logo() {
  local dpi=$1 left top width height picture differing
  # shellcheck disable=SC2086
  read -r left top width height < <(scaled_values "$dpi" $LOGO_BOX)
  picture=$LOGO
  ((dpi <= 144)) || picture=$LOGO2X
  convert "$SHOT" -crop "${width}x$height+$((WINDOW_X + left))+$((WINDOW_Y + top))" +repage \
    "$WORK/logo.png"
  if [[ $(identify -format %wx%h "$picture") == "${width}x$height" ]]; then
    differing=$(compare -metric AE "$WORK/logo.png" "$picture" null: 2>&1 || true)
  else
    convert "$picture" -scale "${width}x$height!" "$WORK/logo-expected.png"
    differing=$(compare -metric AE -fuzz 1% "$WORK/logo.png" "$WORK/logo-expected.png" null: \
      2>&1 || true)
  fi
  [[ $differing == 0 ]] ||
    fail "the logo at $dpi DPI differs from $picture in $differing pixels (see $SHOT)"
}

# A left click at a client point.
click_at() { xdotool mousemove $((WINDOW_X + $1)) $((WINDOW_Y + $2)) click 1; }

# A click on the close glyph's centre, at DPI's scale (96 DPI's by default) or at a given one.
click_glyph() { click_glyph_at "${DPI:-96}"; }
click_glyph_at() {
  # shellcheck disable=SC2046,SC2086
  click_at $(scaled_values "$1" $GLYPH_CENTRE)
}
