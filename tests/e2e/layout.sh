# shellcheck shell=bash disable=SC2034
# The installer window's layout as the end-to-end scripts of both platforms probe it: client
# places at 96 DPI, which the window scales by DPI / 96, and the colours it paints. Points are
# "x,y"; boxes are "left top width height", single words that the scripts split on purpose.

readonly WINDOW_SIZE=360

readonly GLYPH_BOX="173 39 16 16" GLYPH_CENTRE="181 47"
readonly TITLE_BOX="0 70 360 23" SUBTITLE_BOX="0 99 360 23"
# The middles of the two title lines' boxes, clear of the disc's outline, which crosses the boxes.
readonly TITLE_MIDDLE_BOX="150 70 60 23" SUBTITLE_MIDDLE_BOX="150 99 60 23"
readonly INFO_BOX="101 136 153 13" FINISHED_BOX="65 155 229 13"
readonly INFO_LEFT_BOX="101 136 40 13" # the status line's box left of a centred "Finished!"
readonly EVERY_USER_BOX="84 174 173 13" COUNT_BOX="300 174 21 13"
readonly BAR_BOX="65 174 229 17" LOGO_BOX="115 204 142 111"

# The round window: the corners outside its outline show what lies below it, the grey ring
# surrounds the disc's black outline, which lies on the first and the last pixel of the disc's
# box (20 to 340), and the disc is yellow.
readonly CORNER_POINTS="2,2 357,2 2,357 357,357"
readonly RING_POINTS="180,8 8,180 352,180 180,352 19,180"
readonly DISC_POINTS="180,24 40,180 320,180 300,250 180,330 300,120 80,270"
readonly DISC_BOX_FIRST=20 DISC_BOX_END=340 DISC_CENTRE=180
readonly DISC_COLOUR="233,211,23" RING_COLOUR="105,106,103" OUTLINE_COLOUR="0,0,0"

# scaled VALUE [DPI]: a layout value at that resolution (DPI's by default, else 96), rounded to
# the nearest with halves up, as the window's MulDiv rounds.
scaled() {
  local dpi=${2:-${DPI:-96}}
  echo $((($1 * dpi + 48) / 96))
}

# scaled_values DPI VALUE...: each value at that resolution, on one line.
scaled_values() {
  local dpi=$1 value values=()
  shift
  for value in "$@"; do
    values+=("$(scaled "$value" "$dpi")")
  done
  echo "${values[*]}"
}

# scaled_points DPI X,Y...: each point at that resolution.
scaled_points() {
  local dpi=$1 point points=()
  shift
  for point in "$@"; do
    points+=("$(scaled "${point%,*}" "$dpi"),$(scaled "${point#*,}" "$dpi")")
  done
  echo "${points[*]}"
}
