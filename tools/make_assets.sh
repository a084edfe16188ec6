#!/bin/bash
# Regenerates the pack in payload/ (or the folder given): the same bytes on every run.
#
# Uses Debian's sox, lame, zip, ImageMagick and python3. The build never runs this; the
# generated files are committed. Exact file sizes come from ID3 padding and ZIP comments.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/payload}
helper=$root/tools/make_assets.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fixed zone, locale and modes: ZIP headers carry local times and Unix modes.
export TZ=UTC LC_ALL=C
umask 022
stamp='2009-06-01 12:00:00'
# The comma separates the chunk names of one option's value, not array elements.
# shellcheck disable=SC2054
png_clean=(-strip -define png:exclude-chunks=date,time +set date:create +set date:modify -depth 8)

for tool in sox lame zip convert python3 awk; do
  command -v "$tool" >/dev/null || { echo "make_assets.sh: $tool is missing" >&2; exit 1; }
done

# --- Sounds -------------------------------------------------------------------------------------
# Each recipe takes a WAV path and a length in seconds and renders that sound through render.

# render WAV SECONDS VOICES REVERBERANCE SYNTH-AND-EFFECTS...: synthesises from VOICES generator
# channels that the recipe mixes down, adds reverb, makes it stereo and cuts it to exactly SECONDS
# with a short fade. -R keeps dither repeatable; -V1 silences pad's notice that trim cut it short.
render() {
  local wav=$1 seconds=$2 voices=$3 reverberance=$4
  shift 4
  sox -V1 -R -r 44100 -c "$voices" -n -b 16 "$wav" "$@" gain -8 reverb "$reverberance" \
    channels 2 pad 0 30 trim 0 "$seconds" fade t 0 "$seconds" 0.05 gain -n -1
}

bright_ping() { render "$1" "$2" 2 30 synth 1 pluck A6 pluck E7 remix -; }

ui_soft_notify_chime() {
  render "$1" "$2" 2 50 synth 1.2 pluck C6 pluck G6 delay 0 0.12 remix -
}

incoming_message_tone() {
  render "$1" "$2" 3 40 synth 0.14 sine 880 sine 1175 sine 1568 fade h 0.01 0.14 0.05 \
    delay 0 0.16 0.32 remix -
}

door_chime_two_tone() {
  render "$1" "$2" 4 60 synth "$2" pluck E5 sine 659.3 pluck C5 sine 523.3 \
    fade p 0 "$2" "$2" delay 0 0 0.7 0.7 remix 1v0.8,2v0.2,3v0.8,4v0.2
}

startup_fanfare_rising() {
  render "$1" "$2" 4 50 synth "$2" triangle C5 triangle E5 triangle G5 triangle C6 \
    fade h 0.03 "$2" 1.8 delay 0 0.22 0.44 0.66 remix -
}

alarm_clock_ring_loud() {
  render "$1" "$2" 1 10 synth 0.08 square 2000 fade t 0.004 0.08 0.004 pad 0 0.06 \
    repeat 3 pad 0 0.4 repeat 12
}

phone_ring_classic_dual() {
  render "$1" "$2" 2 10 synth 0.4 sine 400 sine 450 remix - tremolo 25 40 fade t 0.01 0.4 0.01 \
    pad 0 0.2 repeat 1 pad 0 2 repeat 3
}

glass_harmonica_swell() {
  local swell
  swell=$(awk -v s="$2" 'BEGIN { printf "%.3f", s * 0.45 }')
  render "$1" "$2" 3 70 synth "$2" sine A4 sine E5 sine A5 remix 1v0.5,2v0.3,3v0.2 \
    tremolo 5 20 fade h "$swell" "$2" "$swell"
}

bell_toll_slow() {
  render "$1" "$2" 4 80 synth 2.3 sine 196 sine 392 sine 466.2 sine 587.3 \
    remix 1v0.5,2v0.3,3v0.2,4v0.15 fade p 0 2.3 2.29 repeat 3
}

bells_evening_carillon() {
  render "$1" "$2" 8 75 synth "$2" pluck C5 pluck E5 pluck G5 pluck A5 pluck G5 pluck E5 pluck D5 \
    pluck C5 delay 0 0.45 0.9 1.35 2.1 2.55 3.0 3.45 remix -
}

wind_chimes_gentle_breeze() {
  render "$1" "$2" 10 85 synth "$2" pluck D6 pluck A6 pluck F#6 pluck B6 pluck E6 pluck D7 \
    pluck A6 pluck B5 pluck F#6 pluck E7 delay 0 0.37 0.61 1.24 1.9 2.33 3.05 3.71 4.4 5.02 \
    remix -
}

deep_resonant_gong_long_fade() {
  render "$1" "$2" 5 90 synth "$2" sine 110 sine 167.2 sine 231.7 sine 298.9 sine 366.3 \
    remix 1v0.5,2v0.3,3v0.25,4v0.15,5v0.1 tremolo 3 15 fade p 0.01 "$2" "$2"
}

# sound NAME SIZE RECIPE: sounds/NAME.mp3 of exactly SIZE bytes. The audio is made about 2000
# bytes shorter than SIZE at 128 kbit/s (16000 bytes a second); the tag's padding fills the rest.
sound() {
  local name=$1 size=$2 recipe=$3 seconds
  seconds=$(awk -v size="$size" 'BEGIN { printf "%.4f", (size - 2000) / 16000 }')
  "$recipe" "$work/$name.wav" "$seconds"
  lame --quiet --noreplaygain -b 128 -q 2 "$work/$name.wav" "$work/$name.mp3"
  python3 "$helper" id3 "$work/$name.mp3" "$out/sounds/$name.mp3" "$size" "${name//_/ }"
}

# --- Skins --------------------------------------------------------------------------------------

# skin_images DIR FACE RING ACCENT TEXT GRAIN: the window face (disc with shading and a texture of
# GRAIN percent), close-glyph states, progress bar track and fill, and a preview.
skin_images() {
  local dir=$1 face=$2 ring=$3 accent=$4 text=$5 grain=$6 x
  convert -size 360x360 "xc:$ring" \
    \( -size 320x320 "xc:$face" \( -size 320x320 radial-gradient:gray75-gray35 \) \
       -compose overlay -composite \
       \( -seed 7 -size 320x320 "plasma:$face-$accent" \) \
       -compose blend -define compose:args="$grain" -composite \
       \( -size 320x320 xc:black -fill white -draw 'circle 160,160 160,1' \) \
       -alpha off -compose copy_opacity -composite \) \
    -geometry +20+20 -compose over -composite \
    -fill none -stroke black -draw 'circle 180,180 180,20.5' \
    "${png_clean[@]}" "$dir/background.png"
  for x in 0 1 2 3; do
    convert -size 24x24 xc:none -fill "$accent" -stroke "$text" -draw 'roundrectangle 1,1 22,22 5,5' \
      -fill none -strokewidth 2 -draw 'line 7,7 16,16 line 16,7 7,16' \
      -modulate $((100 + 15 * (x == 1) - 20 * (x == 2))),$((100 - 80 * (x == 3))) \
      "$work/button$x.png"
  done
  convert "$work"/button{0,1,2,3}.png +append "${png_clean[@]}" "$dir/buttons.png"
  convert \( -size 229x17 "xc:$ring" -fill none -stroke "$text" -draw 'rectangle 0,0 228,16' \) \
    \( -size 229x17 "gradient:$accent-$face" -fill none -stroke "$text" \
       -draw 'rectangle 0,0 228,16' \) -append "${png_clean[@]}" "$dir/progress.png"
  convert "$dir/background.png" -resize 96x96 "${png_clean[@]}" "$dir/preview.png"
}

# skin_ini NAME FACE RING ACCENT TEXT: the skin's description, Windows-style INI with CR LF.
skin_ini() {
  printf '%s\r\n' '; Quorvel skin description' '[Skin]' "Name=$1" 'Author=Frostlark Studio' \
    'Version=1.0' '' '[Colours]' "Face=$2" "Ring=$3" "Accent=$4" "Text=$5" '' '[Images]' \
    'Background=background.png' 'Buttons=buttons.png' 'Progress=progress.png' \
    'Preview=preview.png'
}

# skin GUID SIZE NAME FACE RING ACCENT TEXT GRAIN: skins/{GUID}.zip of exactly SIZE bytes,
# stored (images are compressed already) with fixed times and modes, then sized by its comment.
skin() {
  local guid=$1 size=$2 name=$3 dir=$work/skin-$1 zip=$work/$1.zip
  mkdir "$dir"
  skin_images "$dir" "$4" "$5" "$6" "$7" "$8"
  skin_ini "$name" "$4" "$5" "$6" "$7" >"$dir/skin.ini"
  chmod 644 "$dir"/*
  touch -d "$stamp" "$dir"/*
  (cd "$dir" && zip -q -X -0 -D "$zip" skin.ini background.png buttons.png progress.png \
    preview.png)
  python3 "$helper" zipcomment "$zip" "$size" "Quorvel skin \"$name\" by Frostlark Studio"
  mv "$zip" "$out/skins/{$guid}.zip"
}

# --- Logo and icon ------------------------------------------------------------------------------

# The emblem: a lark in flight with a star, inside a silver ring, drawn on a 400x400 canvas.
emblem_draw='
fill none
stroke #7C7C7C stroke-width 6 circle 200,200 200,14
stroke #D4D4D4 stroke-width 16 circle 200,200 200,26
stroke #8E8E8E stroke-width 4 circle 200,200 200,38
stroke none
fill #6E6E6E path "M 170,236 C 148,196 140,156 152,110 C 180,152 206,190 222,228 Z"
fill #9A9A9A path "M 104,258 C 150,236 206,222 262,200 C 286,186 306,170 326,168 C 340,168 346,178 340,188 C 330,204 306,212 288,220 C 240,246 168,266 104,258 Z"
fill #7A7A7A path "M 120,254 L 64,284 L 90,256 L 56,248 Z"
fill #E4E4E4 path "M 188,232 C 200,170 234,118 298,82 C 274,130 266,172 260,212 Z"
fill #B4B4B4 path "M 340,174 L 364,170 L 341,184 Z"
fill #3C3C3C circle 330,177 330,181
fill #F2F2F2 path "M 128,112 L 134,132 L 154,138 L 134,144 L 128,164 L 122,144 L 102,138 L 122,132 Z"
'
gold='#E9D317'

# logo FILE WIDTH HEIGHT EMBLEM: the emblem, EMBLEM pixels across, centred on the window's gold
# disc colour, so the logo's background is that gold all around.
logo() {
  convert -size "$2x$3" "xc:$gold" \( "$work/emblem.png" -resize "$4x$4" \) -gravity center \
    -composite -alpha off -type TrueColor "BMP3:$1"
}

# The logo at 96 DPI and at twice the size for displays above 150 %, both from the one drawing.
# The 256-pixel icon image is stored as PNG, as 256-pixel icon images usually are: a BMP image
# would take 270 kB of the program; systems that read no PNG in icons use the smaller images.
make_logo_and_icon() {
  convert -size 400x400 xc:none -draw "$emblem_draw" "${png_clean[@]}" "$work/emblem.png"
  logo "$out/logo.bmp" 142 111 100
  logo "$out/logo2x.bmp" 284 222 200
  convert -size 256x256 xc:none -fill "$gold" -stroke '#5A5A5A' -strokewidth 8 \
    -draw 'circle 127.5,127.5 127.5,5' \( "$work/emblem.png" -resize 232x232 \) -gravity center \
    -composite "${png_clean[@]}" "$work/icon256.png"
  convert "$work/icon256.png" "${png_clean[@]}" "PNG32:$work/icon256-rgba.png"
  local width sizes=("256:$work/icon256-rgba.png")
  for width in 48 32 16; do
    convert "$work/icon256.png" -resize "${width}x$width" -depth 8 "RGBA:$work/icon$width.rgba"
    sizes+=("$width:$work/icon$width.rgba")
  done
  python3 "$helper" ico "$out/MAINICON.ico" "${sizes[@]}"
}

# --- The pack -----------------------------------------------------------------------------------

mkdir -p "$out/sounds" "$out/skins"
rm -f "$out"/sounds/*.mp3 "$out"/skins/*.zip

sound Alarm_Clock_Ring_Loud 71209 alarm_clock_ring_loud
sound Bells_Evening_Carillon 119863 bells_evening_carillon
sound Bell_Toll_slow 112095 bell_toll_slow
sound Bright_Ping 20315 bright_ping
sound Deep_Resonant_Gong_Long_Fade 131333 deep_resonant_gong_long_fade
sound Door_Chime_Two_Tone 52638 door_chime_two_tone
sound Glass_Harmonica_Swell 98742 glass_harmonica_swell
sound Incoming_Message_Tone 34871 incoming_message_tone
sound Phone_Ring_Classic_Dual 93517 phone_ring_classic_dual
sound Startup_Fanfare_Rising 66154 startup_fanfare_rising
sound UI_Soft_Notify_Chime 27406 ui_soft_notify_chime
sound Wind_Chimes_Gentle_Breeze 120419 wind_chimes_gentle_breeze

#    GUID                                 size   name              face     ring     accent   text    grain
skin 4680a786-3b7a-4dbc-88d3-95f9bc949f2f 101247 'Amber Dawn'      '#E9D317' '#696A67' '#B8860B' '#000000' 8.4
skin 4ee601a7-32db-43b0-a9c3-8569fb286d10 117839 'Glacier Morning' '#BFDDF0' '#5C6F80' '#2E7FB8' '#0A1A2A' 12.1
skin 56685f51-74ef-4bde-93cb-ae0d4b3f8b4b 104211 'Slate Night'     '#3A4250' '#1C2027' '#8FA3BF' '#E8ECF2' 9.3
skin a0c66f21-46d3-46dc-a9ee-25f8c49641d0 109234 'Meadow Green'    '#9BC86A' '#4E6B3A' '#2F6B2A' '#10200A' 9.7
skin b4dc2f43-6d77-4d06-b73a-44b2b49537fc 106503 'Ember Glow'      '#D9653B' '#5E3A2E' '#FFD08A' '#FFFFFF' 9.4

make_logo_and_icon
python3 "$helper" manifest "$out"
